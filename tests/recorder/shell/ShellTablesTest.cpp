// The shell's tables: switches, keys, placement, the hand-over's decisions against a fake
// running recorder, the resource strings.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/shell/CAboutDlg.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "recorder/shell/CommandLine.h"
#include "recorder/shell/DialogPlacement.h"
#include "recorder/shell/HandOver.h"
#include "recorder/keys/KeyTable.h"
#include "recorder/notes/NoteMenuItem.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/SessionBusAddress.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/shell/ZorvexProcess.h"

#include <X11/X.h>  // last: its macros clash with other headers' names
#include <X11/keysym.h>

namespace {

using Args = std::vector<std::string>;

TEST(FindSwitch, MatchesAPrefixNotFollowedByALetter) {
    struct Case {
        Args args;
        const char* switchText;
        int index;
    } cases[] = {
        {{"-rec5"}, "-rec", 1},       {{"-recx"}, "-rec", 0},   {{"-a", "-rec"}, "-rec", 2},
        {{}, "-rec", 0},              {{"-rec-"}, "-rec", 1},   {{"-newwin", "-pause"}, "-newwin", 1},
        {{"-i+"}, "-i", 1},           {{"-initfrom"}, "-i", 0}, {{"-stop"}, "-s", 0},
        {{"x", "-rec", "-rec"}, "-rec", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLine::FindSwitch(c.args, c.switchText), c.index) << c.switchText;
}

struct RunCase {
    Args args;
    std::function<bool(const RecorderSettings&, const RunSwitches&)> holds;
    size_t logLines;
};

TEST(RunSwitches, ShapeTheSettingsAndRefuseBadNumbers) {
    const RunCase cases[] = {
        {{"-x100", "-y-20", "-w320", "-h240"},
         [](auto& s, auto&) { return s.StartX == 100 && s.StartY == -20 && s.Width == 320 && s.Height == 240; }, 0},
        {{"-f12.5"}, [](auto& s, auto&) { return s.FPS == 12.5 && s.FPSPlay == 12.5; }, 0},
        {{"-f0"}, [](auto& s, auto&) { return s.FPS == 10.0; }, 1},
        {{"-fnan"}, [](auto& s, auto&) { return s.FPS == 10.0; }, 1},
        {{"-f1e400"}, [](auto& s, auto&) { return s.FPS == 10.0; }, 1},
        {{"-w0"}, [](auto& s, auto&) { return s.Width == 320; }, 1},
        {{"-w12x"}, [](auto& s, auto&) { return s.Width == 320; }, 1},
        {{"-x99999999999"}, [](auto& s, auto&) { return s.StartX == 0; }, 1},
        {{"-k"}, [](auto& s, auto&) { return s.KeyFrames == 100; }, 1},
        {{"-k25"}, [](auto& s, auto&) { return s.KeyFrames == 25; }, 0},
        {{"-a", "out.avi", "-i-", "-s-"},
         [](auto& s, auto&) { return s.AVIFileName == "out.avi" && s.IncFilename == 0 && s.RecSound == 0; }, 0},
        {{"-recx"}, [](auto&, auto& r) { return r.recordAtStart && r.closeAfterRecording; }, 0},
        {{"-rec5"}, [](auto&, auto& r) { return r.recordAtStart && !r.closeAfterRecording; }, 0},
        {{"-newwin", "-start"}, [](auto&, auto& r) { return r.recordAtStart && !r.closeAfterRecording; }, 0},
        {{"-start"}, [](auto&, auto& r) { return !r.recordAtStart; }, 0},
        {{"-newwin"}, [](auto&, auto& r) { return !r.recordAtStart; }, 0},
        {{"-hidden", "-nocursor"}, [](auto& s, auto& r) { return r.startHidden && s.RecordCursor == 0; }, 0},
        {{"-t3"}, [](auto&, auto& r) { return r.hiddenTabs[3] && !r.hiddenTabs[1]; }, 0},
        {{"-t12"}, [](auto&, auto& r) { return r.hiddenTabs == std::array<bool, 10>{}; }, 1},
        {{"-t"}, [](auto&, auto& r) { return r.hiddenTabs == std::array<bool, 10>{}; }, 0},
        {{"-regonly", "-x5"}, [](auto& s, auto& r) { return r.regOnly && s.StartX == 0; }, 0},
        {{"-hw0"}, [](auto& s, auto& r) { return r.areaWindow == 0 && s.Width == 320; }, 1},
        {{"-bogus", "-newwin", "-na", "-stop"}, [](auto&, auto&) { return true; }, 1},
    };
    for (const RunCase& c : cases) {
        RecorderSettings settings;
        std::vector<std::string> lines;
        const RunSwitches run = CommandLine::ApplyRunSwitches(c.args, settings, [&](const std::string& line) {
            lines.push_back(line);
        });
        EXPECT_TRUE(c.holds(settings, run)) << c.args[0];
        EXPECT_EQ(lines.size(), c.logLines) << c.args[0];
        for (const std::string& line : lines) EXPECT_NE(line.find(c.args[0]), std::string::npos) << line;
    }
}

TEST(RunSwitches, HwTakesAnExistingWindowsRectangle) {
    RecorderSettings settings;
    auto rect = [](unsigned long window, int r[4]) {
        if (window != 77) return false;
        r[0] = 10, r[1] = 20, r[2] = 300, r[3] = 200;
        return true;
    };
    const RunSwitches run = CommandLine::ApplyRunSwitches({"-hw77"}, settings, {}, rect);
    EXPECT_EQ(run.areaWindow, 77u);
    EXPECT_EQ(settings.StartX, 10);
    EXPECT_EQ(settings.Height, 200);
    RecorderSettings other;
    CommandLine::ApplyRunSwitches({"-hw78"}, other, {}, rect);
    EXPECT_EQ(other.Width, 320);
}

TEST(KeyTable, ConvertsKeysAndModifiers) {
    ASSERT_NE(KeyTable::FindByVk(0x71), nullptr);
    EXPECT_EQ(KeyTable::FindByVk(0x71)->keysym, static_cast<unsigned long>(XK_F2));
    EXPECT_STREQ(KeyTable::FindByVk(0x71)->name, "F2");
    EXPECT_EQ(KeyTable::FindByKeySym(XK_F3)->vk, 0x72);
    EXPECT_EQ(KeyTable::FindByKeySym(XK_A)->vk, 0x41);  // as with Shift held
    EXPECT_EQ(KeyTable::FindByKeySym(XK_Control_R)->vk, 0xA3);
    EXPECT_TRUE(KeyTable::FindByVk(0x25)->extended);
    EXPECT_FALSE(KeyTable::FindByVk(0x41)->extended);
    EXPECT_EQ(KeyTable::FindByVk(0x07), nullptr);
    for (int modifiers = 0; modifiers < 8; ++modifiers)
        EXPECT_EQ(KeyTable::XToHotKeyModifiers(KeyTable::HotKeyModifiersToX(modifiers)), modifiers);
    EXPECT_EQ(KeyTable::HotKeyModifiersToX(4), unsigned(ShiftMask));
    EXPECT_EQ(KeyTable::XToHotKeyModifiers(ShiftMask | LockMask | Mod2Mask), 4);
    EXPECT_EQ(KeyTable::KeyData(75, false, false), 0x00430001u);
    EXPECT_EQ(KeyTable::KeyData(113, true, true), 0xC1690001u);
}

TEST(DialogPlacement, PullsTheStoredCornerOntoTheDesktop) {
    const PlacementRect desktop{0, 0, 1280, 1024};
    const PlacementRect dialog{100, 100, 500, 400};
    struct Case {
        int winX, winY;
        PlacementRect expected;
    } cases[] = {
        {-1000, -1000, {100, 100, 500, 400}},  // never placed: the template's place
        {200, 300, {200, 300, 600, 600}},
        {0, -5, {1, 1, 401, 301}},
        {1200, 900, {880, 724, 1280, 1024}},  // off the right and bottom: back inside
        {-499, 10, {1, 10, 401, 310}},
        {-500, 10, {100, 100, 500, 400}},
    };
    for (const Case& c : cases) {
        const PlacementRect placed = DialogPlacement::Place(dialog, c.winX, c.winY, desktop);
        EXPECT_EQ(placed.left, c.expected.left) << c.winX << "," << c.winY;
        EXPECT_EQ(placed.top, c.expected.top) << c.winX << "," << c.winY;
        EXPECT_EQ(placed.right, c.expected.right);
        EXPECT_EQ(placed.bottom, c.expected.bottom);
    }
}

TEST(ResourceLibrary, NoteMenuOpensWithOneNotesCommandsThenTheSets) {
    // A note's own menu takes the whole first popup; the system menu and the notes page leave
    // out its first five items, so what follows them must be the commands for the whole set.
    const std::vector<NoteMenuItem> items = ResourceLibrary::Menu(155);
    std::vector<int> commands;
    for (const NoteMenuItem& item : items)
        if (item.depth == 1) commands.push_back(item.popup ? -1 : item.command);
    const std::vector<int> expected{32772, 32773, 32774, 32775, 0,     -1,    -1,
                                    33295, 33291, 33293, 33292, 33296, 33297};
    EXPECT_EQ(commands, expected);
}

TEST(ResourceLibrary, EveryOfferedPlaceholderIsOneTheNotesFillIn) {
    const std::set<std::string> understood{"%key%", "%uname%", "%date%", "%time%", "%file%", "%path%"};
    int offered = 0;
    for (int n = 1; n < 32 && ResourceLibrary::String(193 + n) != "()"; ++n, ++offered)
        EXPECT_TRUE(understood.count(ResourceLibrary::String(205 + n))) << ResourceLibrary::String(205 + n);
    EXPECT_EQ(offered, 6);
}

TEST(ResourceLibrary, GivesTheLibrarysTexts) {
    EXPECT_EQ(ResourceLibrary::String(148), "Zorvex2");
    EXPECT_EQ(ResourceLibrary::String(124), "Start");
    EXPECT_EQ(ResourceLibrary::String(99999), "");
    EXPECT_EQ(CQuorvaneDlg::FormatHostText(HostText::String(120, {"30", "2"})), "Frames written: 30, dropped: 2");
    EXPECT_EQ(CQuorvaneDlg::FormatHostText(HostText::Text("plain %s")), "plain %s");
    // A note follows as a sentence of its own.
    HostText result = HostText::String(120, {"30", "2"});
    result.note = "No sound was recorded: why.";
    EXPECT_EQ(CQuorvaneDlg::FormatHostText(result), "Frames written: 30, dropped: 2. No sound was recorded: why.");
    HostText sound = HostText::String(171);
    sound.note = "AVI file error 2: the file could not be grown (is the disk full?)";
    EXPECT_EQ(CQuorvaneDlg::FormatHostText(sound),
              "Writing the sound failed. AVI file error 2: the file could not be grown (is the disk full?)");
    EXPECT_EQ(SettingsStore::KeyPath(SettingKey::State), "SOFTWARE\\Marrowvinch\\Zorvex2\\State");
    EXPECT_EQ(CAboutDlg::VersionLine("v%d.%d.%d", 3, 0, 1, 0), "v3.0.1 (64-bit)");
    EXPECT_EQ(CAboutDlg::VersionLine("v%d.%d.%d", 3, 0, 1, 2), "v3.0.1 Beta 2 (64-bit)");
    EXPECT_TRUE(HandOver::IsLaunchedByBrowser("Firefox-esr"));
    EXPECT_TRUE(HandOver::IsLaunchedByBrowser("iexplore"));
    EXPECT_FALSE(HandOver::IsLaunchedByBrowser("bash"));
}

// The state a test gives for a recorder finishing its last take: its captions say recording.
constexpr int kFinishing = 4;

// A running recorder that remembers what it was asked.
class FakeRecorder : public RunningRecorder {
public:
    explicit FakeRecorder(int state) : finishing(state == kFinishing) {
        if (finishing) state = 2;
        captions = {ResourceLibrary::String(state == 1 ? 124 : 123),
                    ResourceLibrary::String(state == 1 ? 127 : state == 2 ? 125 : 126)};
    }
    std::optional<std::array<std::string, 2>> Captions() override {
        if (hung) return std::nullopt;
        return captions;
    }
    bool Command(uint32_t command, uint64_t lParam, bool) override {
        if (hung) return false;
        calls.push_back("cmd" + std::to_string(command) + (lParam ? ":" + std::to_string(lParam) : ""));
        return true;
    }
    bool ShowWindow(int command) override {
        if (hung) return false;
        calls.push_back("show" + std::to_string(command));
        return true;
    }
    std::optional<std::string> Stop() override {
        if (hung || stopUnanswered) return std::nullopt;
        calls.push_back("stop");
        finishing = false;
        return stopProblem;
    }
    std::optional<bool> Finishing() override {
        if (hung) return std::nullopt;
        return finishing;
    }
    std::optional<std::string> Record() override {
        if (hung || recordUnanswered) return std::nullopt;
        calls.push_back("record");
        if (recordGoesOn) captions = {ResourceLibrary::String(123), ResourceLibrary::String(125)};
        return recordProblem;
    }
    std::optional<std::string> Play() override {
        if (hung) return std::nullopt;
        calls.push_back("play");
        return playProblem;
    }
    std::optional<std::string> Pause() override {
        if (hung) return std::nullopt;
        calls.push_back("pause");
        return pauseProblem;
    }
    std::array<std::string, 2> captions;
    std::vector<std::string> calls;
    bool finishing = false;
    bool hung = false;
    bool stopUnanswered = false;    // answers all but the stop, which takes too long
    std::string stopProblem;        // why the take could not be finished
    bool recordUnanswered = false;  // answers all but the start, whose take has no picture in time
    std::string recordProblem;      // why the take did not start, or what it lacks
    bool recordGoesOn = false;      // the take records all the same: it lacks its sound
    std::string playProblem;        // why an idle recorder has no file to play
    std::string pauseProblem;       // why the take an idle recorder starts paused did not start
};

TEST(HandOver, DecidesByStateAndSwitches) {
    struct Case {
        int state;  // 0: no recorder, kFinishing: finishing its last take
        Args args;
        std::optional<int> exit;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {}, std::nullopt, {}},
        {0, {"-rec"}, std::nullopt, {}},
        {0, {"-getstat"}, 0, {}},
        {2, {"-getstat"}, 2, {}},
        {3, {"-getstat"}, 3, {}},
        {1, {}, 0, {"show9"}},
        {1, {"-na"}, 0, {}},
        {2, {}, 0, {}},
        {1, {"-stop"}, 0, {"stop", "play"}},
        {2, {"-stop"}, 0, {"stop"}},
        {3, {"-stop"}, 0, {"stop"}},
        {1, {"-rec"}, 0, {"record"}},
        {1, {"-rec5"}, 0, {"record"}},
        // "-recx" records only in a run of its own: handed to a running recorder it would not.
        {0, {"-recx"}, std::nullopt, {}},
        {1, {"-recx"}, 1, {}},
        {2, {"-a", "b.avi", "-recx", "-hidden"}, 1, {}},
        {3, {"-recx", "-na"}, 1, {}},
        {2, {"-newwin", "-recx"}, std::nullopt, {}},
        {2, {"-rec"}, 0, {"cmd1001"}},
        {3, {"-rec"}, 0, {"cmd1001"}},
        {1, {"-rec", "-a", "-x", "b.avi", "-i+", "-s-"}, 0, {"cmd1006:1", "cmd1006:2", "cmd1006:3", "record"}},
        {1, {"-rec", "-hwx5", "-hwy6", "-w100", "-h50"}, 0, {"cmd1006:4", "record"}},
        {1, {"-rec", "-hwx5", "-w100", "-h50"}, 0, {"record"}},
        {1, {"-install"}, std::nullopt, {}},
        {1, {"-newwin"}, std::nullopt, {}},
        {0, {"-newwin", "-pause"}, 1, {}},  // "no recorder is running"
        {0, {"-stop"}, 1, {}},
        {0, {"-resume"}, 1, {}},
        {0, {"-newwin", "-exit"}, 1, {}},
        {0, {"-newwin", "-hide"}, std::nullopt, {}},
        {1, {"-newwin", "-pause"}, 0, {"pause"}},
        {2, {"-newwin", "-pause"}, 0, {"cmd1001"}},
        {3, {"-newwin", "-pause"}, 0, {}},
        {3, {"-newwin", "-resume"}, 0, {"cmd1001"}},
        {2, {"-newwin", "-resume"}, 0, {}},
        {1, {"-newwin", "-start"}, 0, {"record"}},
        {3, {"-newwin", "-start"}, 0, {"cmd1001"}},
        {2, {"-newwin", "-start"}, 0, {}},
        {1, {"-newwin", "-stop"}, 0, {"stop"}},
        {3, {"-newwin", "-stop"}, 0, {"stop"}},
        {1, {"-newwin", "-hide"}, 0, {"show0"}},
        {1, {"-newwin", "-minimize", "-show"}, 0, {"show5"}},  // the table's order decides
        // "-exit" waits for the take as "-stop" does.
        {2, {"-newwin", "-exit"}, 0, {"stop", "cmd1113"}},
        // Without "-newwin", "-pause", "-resume" and "-exit" act as with it.
        {1, {"-exit"}, 0, {"stop", "cmd1113"}},
        {2, {"-exit"}, 0, {"stop", "cmd1113"}},
        {3, {"-exit"}, 0, {"stop", "cmd1113"}},
        {2, {"-pause"}, 0, {"cmd1001"}},
        {3, {"-pause"}, 0, {}},
        {1, {"-pause"}, 0, {"pause"}},
        {3, {"-resume"}, 0, {"cmd1001"}},
        {2, {"-resume"}, 0, {}},
        {1, {"-resume"}, 1, {}},  // no take to resume
        {1, {"-newwin", "-resume"}, 1, {}},
        // While the last take is finished: its state reads recording; a new take waits for
        // its file (and so do its values), a pause or resume has no take to act on.
        {kFinishing, {"-getstat"}, 2, {}},
        {kFinishing, {}, 0, {}},
        {kFinishing, {"-stop"}, 0, {"stop"}},
        {kFinishing, {"-exit"}, 0, {"stop", "cmd1113"}},
        {kFinishing, {"-rec"}, 0, {"stop", "record"}},
        {kFinishing, {"-rec", "-a", "b.avi", "-s-"}, 0, {"stop", "cmd1006:1", "cmd1006:3", "record"}},
        {kFinishing, {"-newwin", "-start"}, 0, {"record"}},
        {kFinishing, {"-pause"}, 1, {}},
        {kFinishing, {"-newwin", "-pause"}, 1, {}},
        {kFinishing, {"-resume"}, 1, {}},
        {kFinishing, {"-newwin", "-resume"}, 1, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FakeRecorder> recorder = c.state ? std::make_unique<FakeRecorder>(c.state) : nullptr;
        const int state = c.state == kFinishing ? 2 : c.state;
        const std::optional<int> exit = HandOver::Run(c.args, recorder.get(), state, false, {});
        std::string label = std::to_string(c.state);
        for (const std::string& a : c.args) label += " " + a;
        EXPECT_EQ(exit, c.exit) << label;
        EXPECT_EQ(recorder ? recorder->calls : std::vector<std::string>{}, c.calls) << label;
    }
}

TEST(HandOver, WritesTheValuesTheRecorderRereadsAndTheState) {
    FakeRecorder recorder(1);
    ASSERT_EQ(HandOver::Run({"-rec", "-a", "clip.avi", "-i+", "-s-"}, &recorder, 1, false, {}), 0);
    registry::RegistryKey key;
    ASSERT_EQ(key.open(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State)), registry::kSuccess);
    EXPECT_EQ(key.getString("AVIFileName"), "clip.avi");
    EXPECT_EQ(key.getDword("IncFilename"), 1u);
    EXPECT_EQ(key.getDword("RecSound"), 0u);
    EXPECT_EQ(HandOver::Run({"-getstat"}, nullptr, 0, false, {}), 0);
    key.close();
    key.open(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State));
    EXPECT_EQ(key.getDword("Status"), 0u);
}

// "-stop" ends once the take is in its file: a file that could not be finished, or a recorder
// that did not say so in time, ends it with 1 and the reason.
TEST(HandOver, AStopWhoseFileIsNotFinishedEndsTheRunWithOne) {
    const std::string full = "The recording could not be finished: the disk is full";
    const std::string late = "the running recorder did not report the take finished in its file within 60 s";
    struct Case {
        Args args;
        bool stopUnanswered;
        std::string line;
    } cases[] = {
        {{"-stop"}, false, full},
        {{"-newwin", "-stop"}, false, full},
        {{"-stop"}, true, late},
        {{"-newwin", "-stop"}, true, late},
    };
    for (const Case& c : cases) {
        FakeRecorder recorder(3);
        recorder.stopProblem = full;
        recorder.stopUnanswered = c.stopUnanswered;
        std::vector<std::string> lines;
        EXPECT_EQ(HandOver::Run(c.args, &recorder, 3, false, [&](const std::string& l) { lines.push_back(l); }), 1)
            << c.args.front();
        EXPECT_EQ(lines, std::vector<std::string>{"zorvex2: " + c.line}) << c.args.front();
    }
}

// A take asked for that does not record, or a take "-exit" waited for that is not whole,
// ends the run with 1 and the reason; the exit is asked for all the same.
TEST(HandOver, ATakeThatDoesNotRecordOrFinishEndsTheRunWithOne) {
    const std::string full = "The recording could not be finished: the disk is full";
    struct Case {
        int state;
        Args args;
        std::string recordProblem;
        bool recordUnanswered;
        std::string line;
        std::vector<std::string> calls;
        bool goesOn = false;
    } cases[] = {
        {1, {"-rec"}, "the file cannot be created", false, "the take did not start: the file cannot be created",
         {"record"}},
        {1, {"-rec"}, "No sound was recorded", false, "the take records without all it asked for: No sound was recorded",
         {"record"}, true},
        {1, {"-newwin", "-start"}, "", true,
         "the running recorder did not report the take recording within 120 s", {}},
        {kFinishing, {"-rec"}, "", true, "the running recorder did not report the take recording within 120 s",
         {"stop"}},
        {2, {"-exit"}, "", false, full, {"stop", "cmd1113"}},
        {kFinishing, {"-newwin", "-exit"}, "", false, full, {"stop", "cmd1113"}},
        {kFinishing, {"-pause"}, "", false,
         "the running recorder is finishing its last take: there is no take to pause", {}},
    };
    for (const Case& c : cases) {
        FakeRecorder recorder(c.state);
        recorder.recordProblem = c.recordProblem;
        recorder.recordUnanswered = c.recordUnanswered;
        recorder.recordGoesOn = c.goesOn;
        recorder.stopProblem = full;
        std::vector<std::string> lines;
        const int state = c.state == kFinishing ? 2 : c.state;
        EXPECT_EQ(HandOver::Run(c.args, &recorder, state, false, [&](const std::string& l) { lines.push_back(l); }), 1)
            << c.line;
        EXPECT_EQ(lines, std::vector<std::string>{"zorvex2: " + c.line});
        EXPECT_EQ(recorder.calls, c.calls) << c.line;
    }
}

// An idle recorder whose last take ended on its own in failure tells it to the next stop
// (its Stop answers the reason); one with no file plays nothing and says so.
TEST(HandOver, AnIdleRecordersUntoldFailureOrMissingFileEndsAStopWithOne) {
    const std::string failed = "File write failure: Input/output error";
    const std::string missing = "there is no file to play: /x/clip.avi is not there";
    struct Case {
        Args args;
        std::string stopProblem;
        std::string playProblem;
        int exit;
        std::vector<std::string> lines;
        std::vector<std::string> calls;
    } cases[] = {
        {{"-stop"}, failed, "", 1, {failed}, {"stop"}},
        {{"-newwin", "-stop"}, failed, "", 1, {failed}, {"stop"}},
        {{"-exit"}, failed, "", 1, {failed}, {"stop", "cmd1113"}},
        {{"-stop"}, "", missing, 1, {missing}, {"stop", "play"}},
        {{"-exit"}, "", missing, 0, {}, {"stop", "cmd1113"}},
        {{"-stop"}, "", "", 0, {}, {"stop", "play"}},
    };
    for (const Case& c : cases) {
        FakeRecorder recorder(1);
        recorder.stopProblem = c.stopProblem;
        recorder.playProblem = c.playProblem;
        std::vector<std::string> lines;
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(HandOver::Run(c.args, &recorder, 1, false, [&](const std::string& l) { lines.push_back(l); }), c.exit)
            << label << c.stopProblem << c.playProblem;
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back("zorvex2: " + line);
        EXPECT_EQ(lines, expected) << label;
        EXPECT_EQ(recorder.calls, c.calls) << label;
    }
}

// An idle recorder asked to pause starts a take paused: one that does not start ends the run
// with 1 and why, as a "-rec" does; asked to resume it has no take to resume.
TEST(HandOver, AnIdleRecorderThatCannotPauseOrResumeEndsTheRunWithOne) {
    const std::string gone = "The recording cannot be written into the folder /x: No such file or directory.";
    struct Case {
        Args args;
        std::string pauseProblem;
        int exit;
        std::string line;  // none when empty
        std::vector<std::string> calls;
    } cases[] = {
        {{"-pause"}, gone, 1, "the take did not start: " + gone, {"pause"}},
        {{"-newwin", "-pause"}, gone, 1, "the take did not start: " + gone, {"pause"}},
        {{"-pause"}, "", 0, "", {"pause"}},
        {{"-resume"}, "", 1, "the running recorder is idle: there is no take to resume", {}},
        {{"-newwin", "-resume"}, "", 1, "the running recorder is idle: there is no take to resume", {}},
    };
    for (const Case& c : cases) {
        FakeRecorder recorder(1);
        recorder.pauseProblem = c.pauseProblem;
        std::vector<std::string> lines;
        const std::string label = c.args.back() + (c.args.size() > 1 ? " with -newwin" : "");
        EXPECT_EQ(HandOver::Run(c.args, &recorder, 1, false, [&](const std::string& l) { lines.push_back(l); }), c.exit)
            << label;
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{"zorvex2: " + c.line})
            << label;
        EXPECT_EQ(recorder.calls, c.calls) << label;
    }
}

TEST(HandOver, ARecorderThatDoesNotAnswerEndsTheRunWithOne) {
    FakeRecorder recorder(1);
    recorder.hung = true;
    std::vector<std::string> lines;
    EXPECT_EQ(HandOver::Run({"-stop"}, &recorder, 1, false, [&](const std::string& l) { lines.push_back(l); }), 1);
    EXPECT_EQ(HandOver::Run({"-newwin", "-pause"}, &recorder, 1, false, [&](const std::string& l) { lines.push_back(l); }), 1);
    EXPECT_EQ(lines.size(), 2u);
}

// What a copy that hands over leaves unused is named on standard error; the rest travels.
TEST(HandOver, NamesTheSwitchesItDoesNotHandOver) {
    struct Case {
        int state;
        Args args;
        std::vector<std::string> unused;
    } cases[] = {
        {1, {"-rec", "-x10", "-y20", "-f15", "-k5", "-a", "b.avi"}, {"-x10", "-y20", "-f15", "-k5"}},
        {1, {"-rec", "-w100", "-h50"}, {"-w100", "-h50"}},
        {1, {"-rec", "-hwx5", "-hwy6", "-w100", "-h50"}, {}},
        {2, {"-rec", "-a", "b.avi", "-i+"}, {"-a", "b.avi", "-i+"}},  // a recording one only pauses
        {1, {"-a", "b.avi", "-hidden", "-nocursor"}, {"-a", "b.avi", "-hidden", "-nocursor"}},
        {1, {"-stop", "-na", "-s+"}, {"-s+"}},
        {2, {"-newwin", "-pause", "-x5"}, {"-x5"}},
        {1, {"-rec", "-hw123", "-t3"}, {"-hw123", "-t3"}},
    };
    for (const Case& c : cases) {
        std::string label = std::to_string(c.state);
        for (const std::string& a : c.args) label += " " + a;
        FakeRecorder recorder(c.state);
        std::vector<std::string> lines;
        EXPECT_EQ(HandOver::Run(c.args, &recorder, c.state, false, [&](const std::string& l) { lines.push_back(l); }), 0)
            << label;
        std::string expected;
        for (const std::string& a : c.unused) expected += " " + a;
        if (c.unused.empty()) {
            EXPECT_TRUE(lines.empty()) << label;
        } else {
            ASSERT_EQ(lines.size(), 1u) << label;
            EXPECT_EQ(lines[0], "zorvex2: not handed to the running recorder:" + expected) << label;
        }
    }
}

TEST(CommandLine, ARelativeFileNameIsTakenFromTheStartFolder) {
    struct Case {
        Args args;
        Args resolved;
    } cases[] = {
        {{"-a", "take.avi", "-rec"}, {"-a", "/home/u/work/take.avi", "-rec"}},
        {{"-a", "sub/take.avi"}, {"-a", "/home/u/work/sub/take.avi"}},
        {{"-a", "/tmp/take.avi"}, {"-a", "/tmp/take.avi"}},
        {{"-a", "-i+", "take.avi"}, {"-a", "-i+", "/home/u/work/take.avi"}},  // the hand-over's file
        {{"-a"}, {"-a"}},
        {{"take.avi", "-rec"}, {"take.avi", "-rec"}},
    };
    for (Case& c : cases) {
        Args args = c.args;
        CommandLine::ResolveFileNames(args, "/home/u/work");
        EXPECT_EQ(args, c.resolved);
    }
}

// The switches the README's recorder section names in code marks: "`-a FILE`" gives "-a".
std::set<std::string> ReadmeSwitches() {
    const std::string readme = testsupport::ReadFile(testsupport::SourceDir() + "/README.md");
    const size_t start = readme.find("## The screen recorder");
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::set<std::string> names;
    const std::regex mark("`(--?[A-Za-z]+)");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), mark); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// `name` as a word of its own: "-h" in "-h N", not in "-hidden".
bool MentionsSwitch(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-');
        if (starts && (end == text.size() || !std::isalpha(static_cast<unsigned char>(text[end])))) return true;
    }
    return false;
}

// A Unix socket that listens (`abstract`: in the abstract namespace) for the object's life.
class ListeningSocket {
public:
    ListeningSocket(const std::string& name, bool abstract) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= sizeof address.sun_path - 1) return;  // not listening: the test says so
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
        listening_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd_, 4) == 0;
    }
    ~ListeningSocket() { close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

// Where a process outside the user's session looks for the session's bus, and which
// addresses answer: a Unix socket someone listens on, by path (escaped as the bus writes it)
// or in the abstract namespace; other kinds are left to the bus library.
TEST(SessionBusAddress, LooksInTheSessionsFolderAndConnectsToWhatListens) {
    using Candidates = std::vector<std::string>;
    EXPECT_EQ(SessionBusAddress::Candidates(nullptr, "/run/me", 1000), Candidates{"unix:path=/run/me/bus"});
    EXPECT_EQ(SessionBusAddress::Candidates("unix:path=/x", nullptr, 1000),
              (Candidates{"unix:path=/x", "unix:path=/run/user/1000/bus"}));
    EXPECT_EQ(SessionBusAddress::Candidates("", "", 0), Candidates{"unix:path=/run/user/0/bus"});
    EXPECT_EQ(SessionBusAddress::Candidates(nullptr, "/run/a b", 5), Candidates{"unix:path=/run/a%20b/bus"});

    testsupport::TempFolder folder;
    const std::string abstractName = "pelzora-test-bus-" + std::to_string(getpid());
    ListeningSocket live(folder.file("a b"), false), abstract(abstractName, true);
    ASSERT_TRUE(live.listening() && abstract.listening());
    { ListeningSocket ended(folder.file("ended"), false); }  // its file stays, nobody listens
    struct Case {
        std::string address;
        bool reachable;
        std::string why;
    } cases[] = {
        {"unix:path=" + folder.file("a%20b"), true, ""},
        {"unix:abstract=" + abstractName + ",guid=0123", true, ""},
        {"unix:path=" + folder.file("nothing") + ";unix:path=" + folder.file("a%20b"), true, ""},
        {"tcp:host=localhost,port=1", true, ""},
        {"unix:path=" + folder.file("nothing"), false, "No such file or directory"},
        {"unix:path=" + folder.file("ended"), false, "Connection refused"},
        {"unix:abstract=" + abstractName + "-not", false, "Connection refused"},
        {"unix:guid=0123", false, "no socket to connect to"},
        {"nonsense", false, "not a bus address"},
        {"", false, "no address"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(SessionBusAddress::Reachable(c.address, &why), c.reachable) << c.address;
        EXPECT_EQ(why, c.why) << c.address;
    }
}

// "--help" and "-help" print the usage on standard output and end with 0, on a machine
// without a display too; the usage names every switch the README documents.
TEST(CommandLine, HelpPrintsTheUsageWithoutADisplay) {
    const std::set<std::string> documented = ReadmeSwitches();
    EXPECT_TRUE(documented.count("--help")) << "the README documents --help";
    EXPECT_TRUE(documented.count("-recx") && documented.count("-newwin")) << "the README's switches were found";
    for (const char* asked : {"--help", "-help"}) {
        std::string usage;
        const int code = testsupport::RunCommand("timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                                     ZorvexProcess::Program() + "' " + asked + " 2>/dev/null",
                                                 &usage);
        EXPECT_EQ(code, 0) << asked;
        std::string missing;
        for (const std::string& name : documented)
            if (!MentionsSwitch(usage, name)) missing += " " + name;
        EXPECT_EQ(missing, "") << asked << " gave:\n" << usage;
    }
}

}  // namespace
