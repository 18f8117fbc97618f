// zorvex2 as a person and a second start use it: under Xvfb in a private session bus, over a
// test client's picture, with hot keys pressed through xdotool; files read with ffprobe.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/registry/RegistryKey.h"
#include "recorder/shell/HandOver.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/BackgroundProgram.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/shell/BusCalls.h"
#include "tests/recorder/shell/ZorvexProcess.h"

#include <X11/Xlib.h>  // last: its macros clash with other headers' names

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

void Key(const std::string& keys) { RunCommand("xdotool key " + keys); }

// The file's frames, after the checks every recording must pass (a clean structure, ffprobe's
// counts matching the chunks); dropped frames are empty chunks and count.
int FramesOf(const std::string& path) {
    CheckFile(path);
    return int(VideoChunks(path).size());
}

// Until the file being recorded holds `count` frames (taken or not), at most a minute.
bool FramesWritten(const std::string& path, uint64_t count) {
    return testsupport::WaitUntil(
        [&] {
            std::map<std::string, ChunksSoFar> chunks = DataChunksSoFar(path);
            return chunks["00dc"].count + chunks["00db"].count >= count;
        },
        60s, 50ms);
}

// The dialog's title is the product name, with the state added while recording or paused.
bool DialogVisible() {
    std::string out;
    RunCommand("xdotool search --onlyvisible --name '^Zorvex2( - .*)?$' 2>/dev/null", &out);
    return !out.empty();
}

// A window whose title, as window managers read it (_NET_WM_NAME), is `title` exactly.
bool TitleIs(const std::string& title) {
    std::string ids;
    RunCommand("xdotool search --name '^" + title + "$' 2>/dev/null", &ids);
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        std::string name;
        RunCommand("xprop -id " + id + " _NET_WM_NAME 2>/dev/null", &name);
        if (name.find("= \"" + title + "\"\n") != std::string::npos) return true;
    }
    return false;
}

// A key that the server sees held past its repeat delay (xdotool or the server itself late on
// a busy machine) repeats, and a repeated hot key acts again: the tests' keys do not repeat.
void KeysDoNotRepeat() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XKeyboardControl control{};
    control.auto_repeat_mode = AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    XCloseDisplay(display);
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(picture_.shown());
        KeysDoNotRepeat();
    }
    std::vector<std::string> Area(const std::string& file) {
        return {"-x0", "-y0", "-w320", "-h240", "-f10", "-a", folder_.file(file), "-i-", "-s-"};
    }
    std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<const char*> more) {
        for (const char* a : more) args.push_back(a);
        return args;
    }
    testsupport::TempFolder folder_;
    PictureWindow picture_{0, 0, 320, 240};
};

TEST_F(EndToEnd, RecordsFromTheCommandLineUntilF2) {
    ZorvexProcess recorder(With(Area("out.avi"), {"-rec"}));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    EXPECT_TRUE(testsupport::WaitUntil([] { return TitleIs("Zorvex2 - recording"); }, 10s))
        << "the program named once in the title";
    ASSERT_TRUE(FramesWritten(folder_.file("out.avi"), 30)) << "thirty frames in the file";
    Key("F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    // Ten a second, for no longer than the recorder ran.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(FramesOf(folder_.file("out.avi")), 30);
    EXPECT_LE(FramesOf(folder_.file("out.avi")), seconds * 10 + 2);
    EXPECT_TRUE(testsupport::WaitUntil(DialogVisible, 3s));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(recorder.Wait(10s), 0);
    EXPECT_EQ(ZorvexProcess::StatusValue(), 0u);
}

// The hot keys reach the recorder in the order they were pressed: the test waits on the
// states they lead to, never on time.
TEST_F(EndToEnd, PauseSingleFramesAndPanningByHotKeys) {
    ZorvexProcess recorder(Area("frames.avi"));
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 30s)) << recorder.ErrorOutput();
    Key("F3");  // idle: a recording that starts paused
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(3, 10s));
    for (int i = 0; i < 3; ++i) Key("F4");
    std::this_thread::sleep_for(700ms);  // paused: the timer adds nothing
    Key("F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    EXPECT_EQ(FramesOf(folder_.file("frames.avi")), 3);
    Key("F4");  // not grabbed while idle
    Key("shift+F3");
    Key("F3");  // a paused recording again: the pan lock before it has been handled
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(3, 10s));
    recorder.Signal(SIGTERM);
    ASSERT_EQ(recorder.Wait(10s), 0);
    registry::RegistryKey keys;
    ASSERT_EQ(keys.open(registry::Root::CurrentUser, "SOFTWARE\\Marrowvinch\\Zorvex2\\Keys"), registry::kSuccess);
    EXPECT_EQ(keys.getDword("Pan Locked"), 1u);
    keys.setDword("Pan Locked", 0);
}

TEST_F(EndToEnd, ASecondStartReachesTheFirst) {
    ZorvexProcess first(Area("second.avi"));
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s)) << first.ErrorOutput();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 1);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-rec"}, 10s), 0);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 2);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-rec"}, 10s), 0);  // pauses
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(3, 10s));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-rec"}, 10s), 0);  // resumes
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-pause"}, 10s), 0);
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(3, 10s));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    EXPECT_GT(FramesOf(folder_.file("second.avi")), 0);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(first.Wait(10s), 0);
}

TEST_F(EndToEnd, StopOnAnIdleRecorderPlaysItsFile) {
    // The desktop's opener, in front on the path: it only notes what it was given.
    const std::string marker = folder_.file("played");
    const std::string tools = folder_.file("tools");
    std::filesystem::create_directories(tools);
    testsupport::WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"$1\" > " + marker + "\n");
    chmod((tools + "/xdg-open").c_str(), 0755);
    testsupport::ScopedEnv path("PATH", tools + ":" + getenv("PATH"));
    testsupport::WriteFile(folder_.file("clip.avi"), "RIFF");
    ZorvexProcess first({"-a", folder_.file("clip.avi"), "-i-"});
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s)) << first.ErrorOutput();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return access(marker.c_str(), F_OK) == 0; }, 10s));
    EXPECT_NE(testsupport::ReadFile(marker).find("clip.avi"), std::string::npos);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
}

// A take that ends on its own in failure (its folder removed while it records) leaves the
// recorder idle: the next stop asked for, by a second start or on the bus, says why with 1,
// once; a stop that would then play a file that is not there says so with 1; a hidden run
// that had such a take ends with 1.
TEST_F(EndToEnd, ATakeThatFailedOnItsOwnIsToldByTheNextStop) {
    const std::string takes = folder_.file("takes");
    std::vector<std::string> args = Area("unused.avi");
    args[6] = takes + "/gone.avi";
    ZorvexProcess recorder(With(args, {"-hidden"}));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    for (const char* told : {"-stop", "StopRec", "-exit"}) {
        SCOPED_TRACE(told);
        std::filesystem::create_directories(takes);
        ASSERT_EQ(ZorvexProcess::RunToEnd({"-rec"}, 30s), 0);
        ASSERT_TRUE(FramesWritten(takes + "/gone.avi", 3)) << "three frames in the file";
        std::filesystem::remove_all(takes);
        ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 30s)) << "the take to end on its own";
        std::string errors;
        if (std::string(told) == "StopRec") {
            errors = buscalls::Call("StopRec");
            EXPECT_NE(errors.find("Error"), std::string::npos) << errors;
        } else {
            EXPECT_EQ(ZorvexProcess::RunToEnd({told}, 30s, &errors), 1);
        }
        EXPECT_NE(errors.find("was removed while it was being recorded"), std::string::npos) << errors;
        if (std::string(told) == "-exit") break;
        errors.clear();
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 30s, &errors), 1) << "told once; no file to play";
        EXPECT_NE(errors.find("gone.avi is not there"), std::string::npos) << errors;
    }
    EXPECT_EQ(recorder.Wait(30s), 1) << "the hidden run whose takes failed";
}

TEST_F(EndToEnd, RecxEndsTheProgramAfterItsRecording) {
    ZorvexProcess recorder(With(Area("once.avi"), {"-recx", "-hidden"}));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(FramesWritten(folder_.file("once.avi"), 6)) << "six frames in the file";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    EXPECT_EQ(recorder.Wait(10s), 0);
    EXPECT_GT(FramesOf(folder_.file("once.avi")), 5);
}

// "-recx" as a script runs it: a recording that cannot be made ends the program with 1 and
// the reason on standard error at once, hidden or not (no box waits for a click).
TEST_F(EndToEnd, RecxThatCannotRecordExitsWithOne) {
    const std::string readOnly = folder_.file("readonly");
    std::filesystem::create_directories(readOnly);
    chmod(readOnly.c_str(), 0555);
    testsupport::WriteFile(folder_.file("plain"), "a file, not a folder");
    struct Case {
        std::string file;
        std::string folder;
        const char* reason;
    } cases[] = {{folder_.file("missing/take.avi"), folder_.file("missing"), "No such file or directory"},
                 {folder_.file("plain/take.avi"), folder_.file("plain"), "Not a directory"},
                 {readOnly + "/take.avi", readOnly, "Permission denied"}};
    for (const Case& c : cases) {
        if (c.folder == readOnly && geteuid() == 0) continue;  // root writes into it all the same
        std::vector<std::string> args = Area("unused.avi");
        args[6] = c.file;
        for (const bool hidden : {true, false}) {
            std::string errors;
            EXPECT_EQ(ZorvexProcess::RunToEnd(hidden ? With(args, {"-recx", "-hidden"}) : With(args, {"-recx"}), 10s,
                                              &errors),
                      1)
                << c.file << (hidden ? " hidden" : " shown");
            EXPECT_NE(errors.find(c.folder + ": " + c.reason), std::string::npos) << errors;
        }
    }
    chmod(readOnly.c_str(), 0755);
}

// Remote commands with nothing to steer start nothing; a relative "-a" means the caller's
// folder, whatever folder the recorder works in.
TEST_F(EndToEnd, CommandsForARunningRecorderAndRelativeNames) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-stop"}, {"-pause"}, {"-resume"}, {"-exit"}, {"-newwin", "-exit"}, {"-newwin", "-pause"}}) {
        std::string errors;
        EXPECT_EQ(ZorvexProcess::RunToEnd(args, 10s, &errors), 1) << args.back();
        EXPECT_NE(errors.find("no recorder is running"), std::string::npos) << errors;
    }
    EXPECT_EQ(ZorvexProcess::StatusValue().value_or(0), 0u);

    const std::string program = std::filesystem::absolute(ZorvexProcess::Program());
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    std::vector<std::string> args = Area("unused.avi");
    args[6] = "take.avi";
    ZorvexProcess recorder(With(args, {"-recx", "-hidden"}), program);
    std::filesystem::current_path(before);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(FramesWritten(folder_.file("take.avi"), 1)) << "a frame in the file";
    // A second start's switches that do not travel are named.
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop", "-x5", "-f15"}, 10s, &errors), 0);
    EXPECT_NE(errors.find("not handed to the running recorder: -x5 -f15"), std::string::npos) << errors;
    EXPECT_EQ(recorder.Wait(10s), 0);
    EXPECT_GT(FramesOf(folder_.file("take.avi")), 0);
}

TEST_F(EndToEnd, AStoppedRecorderIsGivenUpInTime) {
    ZorvexProcess first(Area("stopped.avi"));
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s)) << first.ErrorOutput();
    first.Signal(SIGSTOP);
    std::string errors;
    // Given up after its call's time-out: within the bound, where a wait for ever would not
    // end (-1); how long a busy machine takes to start it is no matter here. "-newwin -start"
    // is a "-rec": it does not start a recorder of its own beside the stopped one.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"-rec"}, {"-newwin", "-start"}}) {
        EXPECT_EQ(ZorvexProcess::RunToEnd(command, 15s, &errors), 1) << command.back();
        EXPECT_NE(errors.find("does not answer"), std::string::npos) << command.back() << ": " << errors;
    }
    // No answer is no state: not 1, an idle recorder's code.
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 15s, &errors), 4);
    EXPECT_NE(errors.find("does not answer"), std::string::npos) << errors;
    first.Signal(SIGCONT);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(first.Wait(10s), 0);
}

// A script without a display (over ssh, from cron) reaches the recorder on the session bus;
// with none running, each command ends with its code and one line saying why, never with
// Qt's abort (134).
TEST_F(EndToEnd, CommandsWithoutADisplayGoOverTheBus) {
    const std::string take = folder_.file("nodisplay.avi");
    auto withoutDisplay = [](const std::vector<std::string>& command, std::string* errors) {
        testsupport::ScopedEnv display("DISPLAY", nullptr);
        return ZorvexProcess::RunToEnd(command, 30s, errors);
    };
    struct Case {
        std::vector<std::string> command;
        int code;
        const char* why;
    } alone[] = {
        {{"-getstat"}, 0, ""},
        {{"-stop"}, 1, "no recorder is running\n"},
        {{"-exit"}, 1, "no recorder is running\n"},
        {{"-rec", "-a", take}, 1, "no recorder is running, and one cannot start without a display: DISPLAY is not set\n"},
        {{}, 1, "no recorder is running, and one cannot start without a display: DISPLAY is not set\n"},
        {{"-install"}, 1, "-install cannot run without a display: DISPLAY is not set\n"},
    };
    for (const Case& c : alone) {
        const std::string what = c.command.empty() ? "no switch" : c.command[0];
        std::string errors;
        EXPECT_EQ(withoutDisplay(c.command, &errors), c.code) << what << ": " << errors;
        EXPECT_EQ(errors, c.why[0] ? std::string("zorvex2: ") + c.why : "") << what;
    }
    EXPECT_FALSE(std::filesystem::exists(take));

    ZorvexProcess recorder(Area("nodisplay.avi"));
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 30s)) << recorder.ErrorOutput();
    std::string errors;
    EXPECT_EQ(withoutDisplay({"-getstat"}, &errors), 1) << errors;
    ASSERT_EQ(withoutDisplay({"-rec"}, &errors), 0) << errors;
    ASSERT_TRUE(FramesWritten(take, 5)) << "five frames in the file";
    EXPECT_EQ(withoutDisplay({"-getstat"}, &errors), 2) << errors;
    EXPECT_EQ(withoutDisplay({"-stop"}, &errors), 0) << errors;
    EXPECT_GE(FramesOf(take), 5);
    EXPECT_EQ(withoutDisplay({"-getstat"}, &errors), 1) << errors;
    EXPECT_EQ(withoutDisplay({"-exit"}, &errors), 0) << errors;
    EXPECT_EQ(recorder.Wait(20s), 0) << recorder.ErrorOutput();
}

TEST_F(EndToEnd, ATakenHotKeyIsReportedUnlessHidden) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int f2 = XKeysymToKeycode(display, 0xFFBF);  // F2
    for (unsigned variant : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, f2, variant, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    {
        ZorvexProcess hidden(With(Area("h.avi"), {"-hidden"}));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return hidden.ErrorOutput().find("hot key F2") != std::string::npos; }, 10s));
        EXPECT_FALSE(DialogVisible());
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
        EXPECT_EQ(hidden.Wait(10s), 0);
    }
    {
        ZorvexProcess shown(Area("s.avi"));
        // The box stands alone: the dialog shows only after it.
        ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s));
        EXPECT_NE(shown.ErrorOutput().find("another program"), std::string::npos);
        std::string boxes;
        RunCommand("xdotool search --onlyvisible --name '^Zorvex2$' | wc -l", &boxes);
        EXPECT_EQ(std::atoi(boxes.c_str()), 1);
        Key("Return");
        EXPECT_TRUE(testsupport::WaitUntil([] { return ZorvexProcess::StatusValue() == 1u; }, 10s));
        shown.Signal(SIGTERM);
        EXPECT_EQ(shown.Wait(10s), 0);
    }
    XCloseDisplay(display);
}

TEST_F(EndToEnd, SigtermMidRecordingLeavesAWholeFile) {
    ZorvexProcess recorder(With(Area("term.avi"), {"-rec"}));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(FramesWritten(folder_.file("term.avi"), 11)) << "eleven frames in the file";
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Wait(10s), 0);
    EXPECT_GT(FramesOf(folder_.file("term.avi")), 10);
    EXPECT_EQ(ZorvexProcess::StatusValue(), 0u);
}

TEST_F(EndToEnd, WithoutItsResourceLibraryItEndsBeforeTouchingSettings) {
    const std::string alone = folder_.file("bin");
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(ZorvexProcess::Program(), alone + "/zorvex2");
    testsupport::TempFolder config;
    testsupport::ScopedEnv env("XDG_CONFIG_HOME", config.path());
    ZorvexProcess process({"-rec"}, alone + "/zorvex2");
    EXPECT_EQ(process.Wait(10s), 1);
    EXPECT_NE(process.ErrorOutput().find("libOrvalis2.so"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(config.path()));
}

// "-readopts" with no option file says where it looked; with one it reads it.
TEST_F(EndToEnd, ReadoptsSaysWhyWhenThereIsNoOptionFile) {
    testsupport::TempFolder config;
    testsupport::ScopedEnv env("XDG_CONFIG_HOME", config.path());
    const std::string own = config.path() + "/Zorvex2/Zorvex2.ini";
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-readopts"}, 30s, &errors), 1);
    EXPECT_NE(errors.find("there is no option file to read"), std::string::npos) << errors;
    EXPECT_NE(errors.find(own), std::string::npos) << errors;
    std::filesystem::create_directories(config.path() + "/Zorvex2");
    testsupport::WriteFile(own, "\"Width\"  200\r\n");
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-readopts"}, 30s, &errors), 0) << errors;
}

TEST_F(EndToEnd, InitFromRefusesGarbageLinesAndAppliesTheRest) {
    const std::string options = folder_.file("opts.ini");
    testsupport::WriteFile(options, "\"Width\"  200\r\n\"Height\"  wide\r\nno quotes here\r\n\"StartX\"  12abc\r\n"
                                    "\"StartY\"  8\r\n");
    // A relative path is taken from the folder the program starts in.
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    ZorvexProcess recorder({"-initfrom", "opts.ini", "-hidden"});
    std::filesystem::current_path(before);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    std::string width;
    RunCommand("gdbus call --session --dest Zorvex2.Application --object-path /Application --method "
               "org.freedesktop.DBus.Properties.Get Zorvex2.Application Width",
               &width);
    EXPECT_NE(width.find("200"), std::string::npos) << width;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    ASSERT_EQ(recorder.Wait(10s), 0);
    const std::string errors = recorder.ErrorOutput();
    for (const char* refused : {"Height", "StartX"}) EXPECT_NE(errors.find(refused), std::string::npos) << errors;
    const std::string written = testsupport::ReadFile(options);
    EXPECT_NE(written.find("\"Width\"  200"), std::string::npos) << written;
    EXPECT_NE(written.find("\"StartY\"  8"), std::string::npos) << written;
}

}  // namespace

namespace {

TEST_F(EndToEnd, SoundLastsAsLongAsTheVideo) {
    const NullSinkServer server("shell_test");
    ASSERT_TRUE(server.ready()) << "the test's PulseAudio";
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=30 -ar 22050 -ac 2 '" +
                         folder_.file("tone.wav") + "'"),
              0);
    BackgroundProgram player({"paplay", "--latency-msec=20", folder_.file("tone.wav")});
    ASSERT_TRUE(server.WaitUntilOnePlayerPlays(10s)) << "the sink to play the tone";
    std::vector<std::string> args = Area("sound.avi");
    args[args.size() - 1] = "-s+";
    args.push_back("-rec");
    ZorvexProcess recorder(args);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(FramesWritten(folder_.file("sound.avi"), 30)) << "thirty frames in the file";
    Key("F2");
    // Idle is reported once the file is finished.
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    const double video = FramesOf(folder_.file("sound.avi")) / 10.0;
    const WalkedAvi walked = WalkAvi(folder_.file("sound.avi"));
    ASSERT_EQ(walked.streamLengths.size(), 2u) << recorder.ErrorOutput();
    EXPECT_EQ(ProbeStream(folder_.file("sound.avi"), "a")["sample_rate"], "22050");
    EXPECT_NEAR(walked.streamLengths[1] / 22050.0, video, 0.3);

    // Played at another rate than taken, the take has no sound, as the sound page says, and
    // its result does not miss any.
    const std::string other = folder_.file("other rate.avi");
    buscalls::Set("PlaybackRate", "5.0");
    buscalls::Set("FileName", "'" + other + "'");
    Key("F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(FramesWritten(other, 10)) << "ten frames in the file";
    Key("F2");
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();
    EXPECT_EQ(WalkAvi(other).streamLengths.size(), 1u) << "the picture alone";
    EXPECT_EQ(recorder.ErrorOutput().find("sound"), std::string::npos) << recorder.ErrorOutput();
    recorder.Signal(SIGTERM);
    EXPECT_EQ(recorder.Wait(10s), 0);
}

}  // namespace

namespace {

TEST_F(EndToEnd, StartedFromABrowserItHandsOverToACopyOfItsOwn) {
    // A parent whose program is called "firefox".
    const std::string browser = folder_.file("firefox");
    std::filesystem::copy_file("/bin/sh", browser);
    // Bounded: a start that never hands over must fail here, not hang the suite.
    const std::string command = "timeout -k 5 120 '" + browser + "' -c \"'" + ZorvexProcess::Program() + "' -rec -a '" +
                                folder_.file("browser.avi") + "' -i- -s-\" </dev/null >/dev/null 2>&1";
    EXPECT_EQ(RunCommand(command), 0);
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));  // the copy records
    EXPECT_TRUE(FramesWritten(folder_.file("browser.avi"), 1)) << "a frame in the file";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-stop"}, 10s), 0);
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    EXPECT_GT(FramesOf(folder_.file("browser.avi")), 0);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_TRUE(testsupport::WaitUntil([] { return ZorvexProcess::StatusValue() == 0u; }, 10s));
}

TEST_F(EndToEnd, WithoutASessionBusItEndsWithTheAutomationMessage) {
    testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder_.file("no-bus"));
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-hidden"}, 10s, &errors), 1);
    EXPECT_NE(errors.find("automation service could not be started"), std::string::npos) << errors;
}

}  // namespace

namespace {

TEST_F(EndToEnd, NewwinStartsASecondRecorderThatWaitsForTheName) {
    ZorvexProcess first(Area("first.avi"));
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s)) << first.ErrorOutput();
    ZorvexProcess second({"-newwin", "-hidden"});
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(second.Wait(0ms));  // it runs beside the first
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(first.Wait(10s), 0);
    // The name passed on to the second, which now answers.
    EXPECT_TRUE(testsupport::WaitUntil([] { return ZorvexProcess::RunToEnd({"-getstat"}, 10s) == 1; }, 10s));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(second.Wait(10s), 0);
}

}  // namespace

namespace {

bool RecorderCall(const std::string& member) {
    return RunCommand("gdbus call --session --dest Zorvex2.Application --object-path /Application --method "
                      "Zorvex2.Application." +
                      member + " >/dev/null") == 0;
}

TEST_F(EndToEnd, WndHide1050ShowsThePausedDialogAndHidesItOnResuming) {
    testsupport::WriteFile(folder_.file("hide.ini"), "\"WndHide\"  1050\r\n");
    std::vector<std::string> args = {"-initfrom", folder_.file("hide.ini")};
    for (const std::string& a : Area("hide.avi")) args.push_back(a);
    ZorvexProcess recorder(args);
    ASSERT_TRUE(testsupport::WaitUntil(DialogVisible, 10s)) << recorder.ErrorOutput();
    ASSERT_TRUE(RecorderCall("StartRec"));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s));
    EXPECT_TRUE(testsupport::WaitUntil([] { return !DialogVisible(); }, 5s));
    ASSERT_TRUE(RecorderCall("PauseRec"));
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(3, 5s));
    EXPECT_TRUE(testsupport::WaitUntil(DialogVisible, 5s));
    ASSERT_TRUE(RecorderCall("PauseRec"));
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(2, 5s));
    EXPECT_TRUE(testsupport::WaitUntil([] { return !DialogVisible(); }, 5s));
    ASSERT_TRUE(RecorderCall("StopRec"));
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(1, 10s));
    EXPECT_TRUE(testsupport::WaitUntil(DialogVisible, 5s));  // shown again, not activated
    ASSERT_TRUE(RecorderCall("Terminate"));
    EXPECT_EQ(recorder.Wait(10s), 0);
}

}  // namespace

namespace {

// Whether a video chunk of the recording has reached `path`.
bool HoldsAFrame(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t movi = bytes.find("movi");
    return movi != std::string::npos &&
           (bytes.find("00dc", movi) != std::string::npos || bytes.find("00db", movi) != std::string::npos);
}

// Uncompressed frames go to the file as they come (a compressed frame of a still picture
// waits in the writer's buffer for many others).
std::vector<std::string> Uncompressed(const testsupport::TempFolder& folder, std::vector<std::string> args) {
    testsupport::WriteFile(folder.file("dib.ini"), "\"Compressor\"  541215044\r\n");
    args.insert(args.begin(), {"-initfrom", folder.file("dib.ini")});
    return args;
}

// Sent to a running recorder without "-newwin", "-pause" and "-resume" act on it as "-stop"
// does.
TEST_F(EndToEnd, PauseResumeAndExitSteerARunningRecorder) {
    ZorvexProcess recorder(Uncompressed(folder_, With(Area("steered.avi"), {"-rec", "-hidden"})));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-pause"}, 10s, &errors), 0) << errors;
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(3, 10s)) << "paused by -pause";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-resume"}, 10s, &errors), 0) << errors;
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << "recording again after -resume";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return HoldsAFrame(folder_.file("steered.avi")); }, 20s))
        << "a frame in the file";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 10s), 0);
    EXPECT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << "stopped";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 10s), 0);
    EXPECT_EQ(recorder.Wait(10s), 0) << "ended by -exit\n" << recorder.ErrorOutput();
    EXPECT_GT(FramesOf(folder_.file("steered.avi")), 0);
}

// Sound asked for where no sound server answers: the take is kept without sound, and a run a
// script drives ("-recx", hidden) says so on standard error and ends with 1; so does the stop
// ("-stop", or "-exit" that waits for the file as it does), the file whole.
TEST_F(EndToEnd, SoundThatCannotBeRecordedFailsTheRunThatAskedForIt) {
    testsupport::ScopedEnv noServer("PULSE_SERVER", "unix:" + folder_.file("no-sound-server"));
    const std::vector<std::vector<std::string>> runs = {{"-recx"}, {"-recx", "-hidden"}, {"-rec", "-hidden"}};
    for (const std::vector<std::string>& run : runs) {
        const std::string file = folder_.file("silent" + std::to_string(&run - runs.data()) + ".avi");
        std::vector<std::string> args = Area("unused.avi");
        args[6] = file;
        args[8] = "-s+";
        args.insert(args.end(), run.begin(), run.end());
        ZorvexProcess recorder(Uncompressed(folder_, args));
        ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return HoldsAFrame(file); }, 20s)) << "a frame in " << file;
        const std::vector<std::string> stop =
            run[0] == "-recx" ? std::vector<std::string>{"-stop"} : std::vector<std::string>{"-newwin", "-exit"};
        std::string errors;
        EXPECT_EQ(ZorvexProcess::RunToEnd(stop, 10s, &errors), 1) << stop.back();
        EXPECT_NE(errors.find("No sound was recorded: the sound device \"default\""), std::string::npos) << errors;
        EXPECT_EQ(recorder.Wait(10s), 1) << run.back();
        // After the result line, or alone where a "-recx" run gives none.
        EXPECT_NE(recorder.ErrorOutput().find("No sound was recorded: the sound device \"default\""), std::string::npos)
            << recorder.ErrorOutput();
        EXPECT_GT(FramesOf(file), 0);
    }
}

}  // namespace

namespace {

// The process that owns the recorder's bus name; nullopt when none does.
std::optional<pid_t> NameOwnerPid() {
    std::string out;
    if (RunCommand("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                   "org.freedesktop.DBus.GetConnectionUnixProcessID Zorvex2.Application 2>/dev/null",
                   &out) != 0)
        return std::nullopt;
    const size_t number = out.find("uint32 ");  // "(uint32 1234,)"
    if (number == std::string::npos) return std::nullopt;
    return pid_t(std::atol(out.c_str() + number + 7));
}

// Two copies started at once, as two scripts start them.
struct StartedTogether {
    std::array<std::unique_ptr<ZorvexProcess>, 2> copies;
    ZorvexProcess* loser = nullptr;
    ZorvexProcess* winner = nullptr;

    StartedTogether(const std::vector<std::string>& first, const std::vector<std::string>& second) {
        copies[0] = std::make_unique<ZorvexProcess>(first);
        copies[1] = std::make_unique<ZorvexProcess>(second);
    }
    // Until one copy has ended: it handed its command to the other.
    bool OneEnds() {
        return testsupport::WaitUntil(
            [&] {
                for (size_t i = 0; i < 2; ++i)
                    if (copies[i]->Wait(std::chrono::milliseconds(0))) {
                        loser = copies[i].get();
                        winner = copies[1 - i].get();
                        return true;
                    }
                return false;
            },
            30s);
    }
    std::string Errors() const { return copies[0]->ErrorOutput() + "---\n" + copies[1]->ErrorOutput(); }
};

// Whichever copy gets to the bus first is the recorder; the other hands its command over and
// ends, as a later start would, so the command line and the bus reach every recorder and
// "-exit" leaves none behind.
TEST_F(EndToEnd, TwoStartsAtOnceLeaveOneRecorderThatTheBusReaches) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StartedTogether started(With(Area("a.avi"), {"-hidden"}), With(Area("b.avi"), {"-hidden"}));
        ASSERT_TRUE(started.OneEnds()) << "one copy handing over and ending\n" << started.Errors();
        EXPECT_EQ(started.loser->Wait(0ms), 0) << started.Errors();
        ASSERT_FALSE(started.winner->Wait(0ms)) << "the other runs on\n" << started.Errors();
        EXPECT_EQ(NameOwnerPid(), started.winner->pid());
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 1);
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
        EXPECT_EQ(started.winner->Wait(10s), 0) << "the recorder ended by -exit\n" << started.Errors();
        EXPECT_EQ(NameOwnerPid(), std::nullopt);
    }
}

// Two "-rec" starts at once: the copy that hands over makes the other's take pause, as a
// later "-rec" does, once that take holds its first frame; so there is one recording.
TEST_F(EndToEnd, TwoRecordingStartsAtOnceMakeOneRecording) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string names[] = {"a" + std::to_string(round) + ".avi", "b" + std::to_string(round) + ".avi"};
        StartedTogether started(With(Area(names[0]), {"-rec", "-hidden"}), With(Area(names[1]), {"-rec", "-hidden"}));
        ASSERT_TRUE(started.OneEnds()) << "one copy handing over and ending\n" << started.Errors();
        EXPECT_EQ(started.loser->Wait(0ms), 0) << started.Errors();
        ASSERT_FALSE(started.winner->Wait(0ms)) << "the other runs on\n" << started.Errors();
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 3) << "the take paused by the second -rec";
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
        EXPECT_EQ(started.winner->Wait(10s), 0) << started.Errors();
        const size_t winner = started.winner == started.copies[0].get() ? 0 : 1;
        EXPECT_FALSE(std::filesystem::exists(folder_.file(names[1 - winner]))) << names[1 - winner];
        ASSERT_TRUE(std::filesystem::exists(folder_.file(names[winner]))) << names[winner] << "\n" << started.Errors();
        EXPECT_GT(FramesOf(folder_.file(names[winner])), 0);
    }
}

// "-newwin -start" behaves as "-rec": with no recorder it becomes one and records; started
// beside a recorder that is starting, one recorder is left and it records, whichever copy
// took the bus name.
TEST_F(EndToEnd, NewwinStartRecordsAsRecWithNoRecorderAndBesideOneStarting) {
    {
        ZorvexProcess alone(With(Area("alone.avi"), {"-newwin", "-start", "-hidden"}));
        ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 20s)) << "a take of its own\n" << alone.ErrorOutput();
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
        EXPECT_EQ(alone.Wait(20s), 0) << alone.ErrorOutput();
        EXPECT_GT(FramesOf(folder_.file("alone.avi")), 0);
    }
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "beside" + std::to_string(round) + ".avi";
        StartedTogether started(With(Area(name), {"-hidden"}), With(Area(name), {"-newwin", "-start", "-hidden"}));
        ASSERT_TRUE(started.OneEnds()) << "one copy handing over and ending\n" << started.Errors();
        EXPECT_EQ(started.loser->Wait(0ms), 0) << started.Errors();
        ASSERT_FALSE(started.winner->Wait(0ms)) << "the other runs on\n" << started.Errors();
        EXPECT_EQ(NameOwnerPid(), started.winner->pid());
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 2) << "recording\n" << started.Errors();
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
        EXPECT_EQ(started.winner->Wait(20s), 0) << started.Errors();
        ASSERT_TRUE(std::filesystem::exists(folder_.file(name))) << started.Errors();
        EXPECT_GT(FramesOf(folder_.file(name)), 0);
    }
}

// A "-rec" handed to an idle recorder ends once the take has its first picture, which at a
// frame every ten seconds comes ten seconds after the start; a take that cannot start ends
// it with 1 and the reason, and the hidden run that had it ends with 1 too.
TEST_F(EndToEnd, AHandedOverRecReturnsOnceTheTakeRecords) {
    const std::string take = folder_.file("slow.avi");
    ZorvexProcess recorder(Uncompressed(folder_, With(Area("slow.avi"), {"-f0.1", "-hidden"})));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 20s)) << "the recorder holding the bus name\n" << recorder.ErrorOutput();
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-rec", "-a", folder_.file("missing/slow.avi")}, 60s, &errors), 1);
    EXPECT_NE(errors.find("the take did not start"), std::string::npos) << errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 1) << "idle after the refused start";
    ASSERT_EQ(ZorvexProcess::RunToEnd({"-rec", "-a", take}, 60s, &errors), 0) << errors;
    // The writer puts an uncompressed picture into the file as it comes.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return HoldsAFrame(take); }, 4s))
        << "the first picture, long before the next one is due";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 60s, &errors), 0) << errors;
    EXPECT_EQ(recorder.Wait(20s), 1) << recorder.ErrorOutput();
    EXPECT_GT(FramesOf(take), 0);
}

// Sound asked for where none can be recorded, in a take handed over: "-rec" ends with 1 and the
// reason once the take records (it goes on without its sound), and "-stop" likewise once the
// file is whole.
TEST_F(EndToEnd, AHandedOverTakeWithoutItsSoundIsNoSuccess) {
    testsupport::ScopedEnv noServer("PULSE_SERVER", "unix:" + folder_.file("no-sound-server"));
    const std::string take = folder_.file("silent.avi");
    ZorvexProcess recorder(Uncompressed(folder_, With(Area("unused.avi"), {"-hidden"})));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 20s)) << "the recorder holding the bus name\n"
                                                      << recorder.ErrorOutput();
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-rec", "-s+", "-a", take}, 60s, &errors), 1);
    EXPECT_NE(errors.find("No sound was recorded"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("did not start"), std::string::npos) << "the take goes on\n" << errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 2) << "the take records";
    errors.clear();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 60s, &errors), 1);
    EXPECT_NE(errors.find("No sound was recorded"), std::string::npos) << errors;
    EXPECT_GT(FramesOf(take), 0);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 60s), 0);
    EXPECT_EQ(recorder.Wait(20s), 1) << "a hidden run whose take lacks its sound\n" << recorder.ErrorOutput();
}

// "-recx" asks for a recording of its own run, which a running recorder cannot give: the
// start says so and ends with 1, and the running take goes on untouched.
TEST_F(EndToEnd, RecxWithARecorderRunningExitsWithOne) {
    ZorvexProcess recorder(With(Area("busy.avi"), {"-rec", "-hidden"}));
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder.ErrorOutput();
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd(With(Area("mine.avi"), {"-recx"}), 30s, &errors), 1);
    EXPECT_NE(errors.find("nothing was recorded"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(folder_.file("mine.avi")));
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 2) << "still recording";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
    EXPECT_EQ(recorder.Wait(10s), 0) << recorder.ErrorOutput();
    EXPECT_GT(FramesOf(folder_.file("busy.avi")), 0);
}

// The writer holds a stopped take back from being finished while this file exists.
constexpr const char* kHoldFinishing = "ZORVEX2_TEST_HOLD_FINISHING";

// What a script that takes the file as soon as "-stop" returns needs: a whole RIFF with its
// index, and a duration a player reads.
void ExpectWholeTake(const std::string& path) {
    const WalkedAvi walked = WalkAvi(path);
    EXPECT_TRUE(walked.problems.empty()) << path << ": " << walked.problems.front();
    EXPECT_FALSE(walked.idx1.empty()) << path << ": no index";
    std::string duration;
    RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'", &duration);
    EXPECT_GT(std::atof(duration.c_str()), 0.0) << path << ": ffprobe's duration " << duration;
}

// The shown window says the take is being finished.
bool ShowsFinishing() {
    std::string out;
    RunCommand("xdotool search --onlyvisible --name '^Zorvex2 - finishing the take$' 2>/dev/null", &out);
    return !out.empty();
}

// The stop calls the recorder has been sent ("Stop" of a second start, the bus's "StopRec"),
// as the bus's monitor saw them.
class StopCallsSeen {
public:
    explicit StopCallsSeen(std::string log)
        : log_(std::move(log)),
          monitor_({"sh", "-c",
                    "exec dbus-monitor --session \"interface='Zorvex2.Control',member='Stop'\" "
                    "\"interface='Zorvex2.Application',member='StopRec'\" > '" + log_ + "'"}) {
        ready_ = testsupport::WaitUntil([&] { return !testsupport::ReadFile(log_).empty(); }, 10s);
    }
    bool ready() const { return ready_; }
    // Until `count` calls of `member` were sent, at most 30 s.
    bool WaitFor(const std::string& member, int count) const {
        return testsupport::WaitUntil([&] { return Count(member) >= count; }, 30s);
    }

private:
    int Count(const std::string& member) const {
        const std::string text = testsupport::ReadFile(log_), line = "member=" + member + "\n";
        int count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }
    std::string log_;
    BackgroundProgram monitor_;
    bool ready_ = false;
};

// A shown recorder whose take's stop lasts until the test lets it end.
class EndToEndHeldStop : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        ASSERT_TRUE(stopCalls_.ready()) << "the bus's monitor";
        recorder_ = std::make_unique<ZorvexProcess>(With(Area("held.avi"), {"-rec"}));
        ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 10s)) << recorder_->ErrorOutput();
        ASSERT_TRUE(FramesWritten(take_, 5)) << "five frames in the file";
        testsupport::WriteFile(hold_, "");
    }
    // Starts "-stop" and waits until the recorder finishes the take, held back.
    std::unique_ptr<ZorvexProcess> StopHeld() {
        auto stop = std::make_unique<ZorvexProcess>(std::vector<std::string>{"-stop"});
        EXPECT_TRUE(testsupport::WaitUntil(ShowsFinishing, 20s)) << "the window saying the take is being finished\n"
                                                                 << recorder_->ErrorOutput();
        return stop;
    }
    void Release() { std::filesystem::remove(hold_); }

    const std::string take_ = folder_.file("held.avi");
    const std::string hold_ = folder_.file("hold");
    testsupport::ScopedEnv seam_{kHoldFinishing, hold_};
    StopCallsSeen stopCalls_{folder_.file("stop-calls")};
    std::unique_ptr<ZorvexProcess> recorder_;
};

TEST_F(EndToEndHeldStop, StopReturnsOnceTheTakeIsWholeInItsFile) {
    const std::unique_ptr<ZorvexProcess> stop = StopHeld();
    EXPECT_FALSE(stop->Wait(0ms)) << "-stop returned while the file was not finished";
    Release();
    ASSERT_EQ(stop->Wait(90s), 0) << "-stop's end\n" << stop->ErrorOutput();
    ExpectWholeTake(take_);  // at once, as a script's next command
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 1);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 10s), 0);
    EXPECT_EQ(recorder_->Wait(10s), 0) << recorder_->ErrorOutput();
}

// It answers while it finishes the take, and is not idle until the file is whole: the bus's
// callers read "recording", a start asked meanwhile starts nothing, and a StopRec asked
// meanwhile answers once the file is whole.
TEST_F(EndToEndHeldStop, TheStateStaysRecordingUntilTheFileIsWhole) {
    const std::unique_ptr<ZorvexProcess> stop = StopHeld();
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s, &errors), 2) << errors;
    std::string state;
    RunCommand(buscalls::kCall + "Zorvex2.Application.GetRecordState", &state);
    EXPECT_EQ(state, "(int16 1,)\n");
    const std::string stopRec = folder_.file("stoprec");
    BackgroundProgram call({"sh", "-c", buscalls::kCall + "Zorvex2.Application.StopRec > '" + stopRec + "'"});
    ASSERT_TRUE(stopCalls_.WaitFor("StopRec", 1)) << "StopRec sent";
    // No take is left to pause or resume: each says so and ends with 1.
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"-pause"}, {"-resume"}, {"-newwin", "-pause"}, {"-newwin", "-resume"}}) {
        EXPECT_EQ(ZorvexProcess::RunToEnd(command, 10s, &errors), 1) << command.back();
        EXPECT_NE(errors.find("finishing its last take"), std::string::npos) << errors;
    }
    EXPECT_TRUE(testsupport::ReadFile(stopRec).empty()) << "StopRec answered before the file was whole";
    Release();
    ASSERT_EQ(stop->Wait(90s), 0) << "-stop's end\n" << stop->ErrorOutput();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(stopRec) == "(int16 1,)\n"; }, 20s))
        << "StopRec's answer: " << testsupport::ReadFile(stopRec);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 1);
    ExpectWholeTake(take_);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 10s), 0);
    EXPECT_EQ(recorder_->Wait(10s), 0) << recorder_->ErrorOutput();
}

// A second "-stop" while the first is finishing waits for the same file (it does not play it
// as a stop to an idle recorder would), and "-exit" meanwhile returns, and ends the recorder,
// only once the file is whole.
TEST_F(EndToEndHeldStop, ASecondStopAndAnExitWaitForTheFile) {
    const std::string played = folder_.file("played");
    const std::string tools = folder_.file("tools");
    std::filesystem::create_directories(tools);
    testsupport::WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"$1\" > " + played + "\n");
    chmod((tools + "/xdg-open").c_str(), 0755);
    testsupport::ScopedEnv path("PATH", tools + ":" + getenv("PATH"));
    const std::unique_ptr<ZorvexProcess> first = StopHeld();
    ZorvexProcess second({"-stop"});
    ASSERT_TRUE(stopCalls_.WaitFor("Stop", 2)) << "the second -stop's call\n" << second.ErrorOutput();
    ZorvexProcess exit({"-exit"});
    EXPECT_TRUE(stopCalls_.WaitFor("Stop", 3)) << "the -exit waiting for the take\n" << exit.ErrorOutput();
    EXPECT_FALSE(exit.Wait(0ms)) << "-exit returned while the file was not finished: " << exit.ErrorOutput();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 2) << "the exit waits for the file";
    EXPECT_FALSE(second.Wait(0ms)) << "the second -stop returned while the file was not finished: "
                                   << second.ErrorOutput();
    Release();
    EXPECT_EQ(exit.Wait(90s), 0) << "-exit's end\n" << exit.ErrorOutput();
    ExpectWholeTake(take_);  // at once, as a script's next command
    EXPECT_EQ(first->Wait(90s), 0) << "the first -stop's end\n" << first->ErrorOutput();
    EXPECT_EQ(second.Wait(90s), 0) << "the second -stop's end\n" << second.ErrorOutput();
    EXPECT_EQ(recorder_->Wait(20s), 0) << "the end -exit asked for\n" << recorder_->ErrorOutput();
    EXPECT_NE(access(played.c_str(), F_OK), 0) << "the take was opened in a player";
}

// A file that cannot be finished (here no write past its first 4 KiB succeeds any more): the
// stop, and an exit that waited for the same take, end with 1 and the reason; the recorder
// ends as the exit asked.
TEST_F(EndToEndHeldStop, AStopWhoseFileCannotBeFinishedExitsWithOne) {
    const std::unique_ptr<ZorvexProcess> stop = StopHeld();
    ASSERT_EQ(RunCommand("prlimit --pid " + std::to_string(recorder_->pid()) + " --fsize=4096"), 0);
    ZorvexProcess exit({"-exit"});
    ASSERT_TRUE(stopCalls_.WaitFor("Stop", 2)) << "the -exit waiting for the take\n" << exit.ErrorOutput();
    Release();
    ASSERT_EQ(stop->Wait(90s), 1) << "-stop's end\n" << stop->ErrorOutput();
    EXPECT_NE(stop->ErrorOutput().find("could not be finished"), std::string::npos) << stop->ErrorOutput();
    ASSERT_EQ(exit.Wait(90s), 1) << "-exit's end\n" << exit.ErrorOutput();
    EXPECT_NE(exit.ErrorOutput().find("could not be finished"), std::string::npos) << exit.ErrorOutput();
    EXPECT_EQ(recorder_->Wait(20s), 0) << recorder_->ErrorOutput();
}

// "-rec" while the take is finished waits for its file, then starts the next take with the
// values it brings, and returns once that one records.
TEST_F(EndToEndHeldStop, ARecWhileTheTakeIsFinishedRecordsOnceTheFileIsWhole) {
    const std::unique_ptr<ZorvexProcess> stop = StopHeld();
    const std::string next = folder_.file("next.avi");
    ZorvexProcess rec({"-rec", "-a", next});
    ASSERT_TRUE(stopCalls_.WaitFor("Stop", 2)) << "the -rec waiting for the take\n" << rec.ErrorOutput();
    EXPECT_FALSE(rec.Wait(0ms)) << "-rec returned while the last take was finished: " << rec.ErrorOutput();
    EXPECT_FALSE(std::filesystem::exists(next)) << "a take began before the last one's file was whole";
    Release();
    ASSERT_EQ(rec.Wait(90s), 0) << "-rec's end\n" << rec.ErrorOutput();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 2) << "the next take records";
    EXPECT_EQ(stop->Wait(90s), 0) << "-stop's end\n" << stop->ErrorOutput();
    ExpectWholeTake(take_);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 90s), 0);
    ExpectWholeTake(next);
    EXPECT_EQ(recorder_->Wait(20s), 0) << recorder_->ErrorOutput();
}

}  // namespace

namespace {

// A bus of the test's own where a user's session keeps it, $XDG_RUNTIME_DIR/bus, with a
// recorder on it: the session a script from cron or with a stale address looks for.
class EndToEndSessionSocket : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        std::filesystem::create_directories(runtime_);
        std::filesystem::create_directories(emptyRuntime_);
        chmod(runtime_.c_str(), 0700);
        daemon_ = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + sessionBus_});
        ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(runtime_ + "/bus"); }, 10s))
            << "the session's bus";
        testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", sessionBus_);
        recorder_ = std::make_unique<ZorvexProcess>(With(Area("cron.avi"), {"-hidden"}));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Command({"-getstat"}, sessionBus_.c_str(), runtime_) == 1; }, 30s))
            << recorder_->ErrorOutput();
    }
    void TearDown() override {
        if (recorder_ && !recorder_->Wait(0ms)) {
            EXPECT_EQ(Command({"-exit"}, sessionBus_.c_str(), runtime_), 0);
            EXPECT_EQ(recorder_->Wait(20s), 0) << recorder_->ErrorOutput();
        }
    }
    // A command without a display, with the bus address `address` (null: unset) and
    // XDG_RUNTIME_DIR `runtime` (empty: unset).
    int Command(const std::vector<std::string>& command, const char* address, const std::string& runtime,
                std::string* errors = nullptr) {
        testsupport::ScopedEnv display("DISPLAY", nullptr);
        testsupport::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", address);
        testsupport::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.empty() ? nullptr : runtime.c_str());
        return ZorvexProcess::RunToEnd(command, 30s, errors);
    }

    const std::string runtime_ = folder_.file("run");
    const std::string emptyRuntime_ = folder_.file("run-without-bus");
    const std::string sessionBus_ = "unix:path=" + runtime_ + "/bus";
    const std::string deadBus_ = "unix:path=" + folder_.file("ended-session-bus");
    std::unique_ptr<BackgroundProgram> daemon_;
    std::unique_ptr<ZorvexProcess> recorder_;
};

// Without the bus's address, or with one of a session that has ended, a command finds the
// session's bus and the recorder on it; with no bus anywhere it says so with a code of its
// own, never that no recorder runs.
TEST_F(EndToEndSessionSocket, CommandsFindTheSessionsBusOrSayItCannotBeReached) {
    const std::string take = folder_.file("cron.avi");
    struct Case {
        std::vector<std::string> command;
        bool addressSet;  // else unset
        bool sessionSocket;  // XDG_RUNTIME_DIR holds the session's bus, else a folder without one
        int code;
        const char* says;
    } cases[] = {
        {{"-getstat"}, false, true, 1, ""},
        {{"-getstat"}, true, true, 1, ""},
        {{"-rec"}, false, true, 0, ""},
        {{"-getstat"}, true, true, 2, ""},
        {{"-pause"}, true, true, 0, ""},
        {{"-getstat"}, false, true, 3, ""},
        {{"-resume"}, false, true, 0, ""},
        {{"-stop"}, true, true, 0, ""},
        {{"-getstat"}, true, false, HandOver::kNoSessionBus, "the session bus cannot be reached"},
        {{"-getstat"}, false, false, HandOver::kNoSessionBus, "the session bus cannot be reached"},
        {{"-stop"}, false, false, HandOver::kNoSessionBus, "whether a recorder is running is not known"},
        {{"-exit"}, true, false, HandOver::kNoSessionBus, "whether a recorder is running is not known"},
        {{"-newwin", "-pause"}, true, false, HandOver::kNoSessionBus, "the session bus cannot be reached"},
        {{"-getstat"}, false, true, 1, ""},
    };
    for (const Case& c : cases) {
        std::string label = c.command.back() + (c.addressSet ? ", a dead address" : ", no address") +
                            (c.sessionSocket ? ", the session's socket" : ", no session socket");
        std::string errors;
        EXPECT_EQ(Command(c.command, c.addressSet ? deadBus_.c_str() : nullptr, c.sessionSocket ? runtime_ : emptyRuntime_,
                          &errors),
                  c.code)
            << label << ": " << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << label << ": " << errors;
        if (c.command[0] == "-rec") ASSERT_TRUE(FramesWritten(take, 3)) << "three frames in the file";
    }
    EXPECT_GE(FramesOf(take), 3);
}

}  // namespace

namespace {

bool RecorderIdleOnTheBus() { return buscalls::Call("GetRecordState") == "(int16 0,)\n"; }

// A take named without a folder lies in the documents folder: a stop to the idle recorder
// plays it from there, and ends with 1 saying so when no program to play it is found.
TEST_F(EndToEnd, AStopToAnIdleRecorderPlaysATakeNamedWithoutAFolder) {
    const std::string documents = folder_.file("Documents");
    const std::string tools = folder_.file("tools");
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(tools);
    testsupport::ScopedEnv documentsVariable("XDG_DOCUMENTS_DIR", documents);
    std::unique_ptr<ZorvexProcess> recorder;
    {
        // No program to open a file with, until the test puts one on its path.
        testsupport::ScopedEnv path("PATH", tools);
        testsupport::ScopedEnv browser("BROWSER", nullptr);
        recorder = std::make_unique<ZorvexProcess>(With(Area("unused.avi"), {"-hidden"}));
    }
    ASSERT_TRUE(testsupport::WaitUntil(RecorderIdleOnTheBus, 10s)) << recorder->ErrorOutput();
    ASSERT_EQ(buscalls::Set("FileName", "'bare.avi'"), "()\n");
    const std::string take = documents + "/bare.avi";
    std::string errors;
    ASSERT_EQ(ZorvexProcess::RunToEnd({"-rec"}, 30s, &errors), 0) << errors;
    ASSERT_TRUE(FramesWritten(take, 3)) << "three frames in " << take;
    ASSERT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 30s, &errors), 0) << errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 30s, &errors), 1) << errors;
    EXPECT_NE(errors.find("no program to play " + take + " was found"), std::string::npos) << errors;
    const std::string played = folder_.file("played");
    testsupport::WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + played + "'\n");
    chmod((tools + "/xdg-open").c_str(), 0755);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 30s, &errors), 0) << errors;
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::ReadFile(played).empty(); }, 10s)) << "played";
    EXPECT_NE(testsupport::ReadFile(played).find("Documents/bare.avi"), std::string::npos) << testsupport::ReadFile(played);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s), 0);
    EXPECT_EQ(recorder->Wait(20s), 0) << recorder->ErrorOutput();
    EXPECT_GE(FramesOf(take), 3);
}

// What an idle recorder is asked and cannot do ends with 1 and why: a pause whose take cannot
// start (its folder is gone) leaves it idle, as "-rec" would, and a resume has no take.
// "-regonly" needs no recorder: beside one it writes the service file as it would alone.
TEST_F(EndToEnd, PauseResumeAndRegonlyBesideAnIdleRecorderSayWhatTheyDid) {
    const std::string takes = folder_.file("takes");
    std::filesystem::create_directories(takes);
    std::vector<std::string> args = Area("unused.avi");
    args[6] = takes + "/paused.avi";
    ZorvexProcess recorder(With(args, {"-hidden"}));
    ASSERT_TRUE(testsupport::WaitUntil(RecorderIdleOnTheBus, 10s)) << recorder.ErrorOutput();
    const std::string service = std::string(getenv("XDG_DATA_HOME")) + "/dbus-1/services/Zorvex2.Application.service";
    std::filesystem::remove(service);
    std::string errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-regonly"}, 30s, &errors), 0) << errors;
    EXPECT_TRUE(std::filesystem::exists(service)) << errors;
    std::filesystem::remove_all(takes);
    for (const std::vector<std::string>& pause : std::vector<std::vector<std::string>>{{"-pause"}, {"-newwin", "-pause"}}) {
        EXPECT_EQ(ZorvexProcess::RunToEnd(pause, 30s, &errors), 1) << pause.front() << ": " << errors;
        EXPECT_NE(errors.find("the take did not start: "), std::string::npos) << errors;
        EXPECT_NE(errors.find(takes + ": No such file or directory"), std::string::npos) << errors;
        EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 1) << "idle";
    }
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-resume"}, 30s, &errors), 1) << errors;
    EXPECT_NE(errors.find("there is no take to resume"), std::string::npos) << errors;
    // Where its take can start, the pause starts it paused, and the resume records it.
    std::filesystem::create_directories(takes);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-pause"}, 30s, &errors), 0) << errors;
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 30s), 3);
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-resume"}, 30s, &errors), 0) << errors;
    EXPECT_TRUE(FramesWritten(takes + "/paused.avi", 3)) << "three frames in the file";
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-exit"}, 30s, &errors), 0) << errors;
    EXPECT_EQ(recorder.Wait(20s), 1) << "a hidden run whose takes did not all start\n" << recorder.ErrorOutput();
    EXPECT_GE(FramesOf(takes + "/paused.avi"), 3);
}

}  // namespace
