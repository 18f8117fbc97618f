// Screen notes driven as scripts drive them: gdbus calls to a running zorvex2 under Xvfb,
// the note moved with xdotool, a recording read back with ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/registry/RegistryKey.h"
#include "tests/common/FontGuess.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/shell/BusCalls.h"
#include "tests/recorder/shell/RecorderOnBus.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

using buscalls::Call;
using buscalls::Set;

class AutomationNotes : public RecorderOnBus {
protected:
    AutomationNotes() : RecorderOnBus("notes.avi") {}
    // Each test starts without notes and leaves none behind for the other tests' copies.
    void SetUp() override {
        registry::RegistryKey::deleteKey(registry::Root::CurrentUser, kNotesKey);
        Start();
    }
    void TearDown() override {
        RecorderOnBus::TearDown();
        registry::RegistryKey::deleteKey(registry::Root::CurrentUser, kNotesKey);
    }
    static constexpr const char* kNotesKey = "SOFTWARE\\Marrowvinch\\Zorvex2\\Notes";
};

TEST_F(AutomationNotes, ANoteIsRecordedWithItsColoursAndFrame) {
    EXPECT_EQ(Call("CreateNote", "'Take %file%'"), "(true,)\n");
    EXPECT_EQ(Call("GetNumNotes"), "(1,)\n");
    EXPECT_EQ(Call("GetNoteText", "1"), "('Take %file%',)\n");
    EXPECT_EQ(Call("SetNoteBackColor", "1 65535"), "(true,)\n");   // yellow
    EXPECT_EQ(Call("SetNoteFrameColor", "1 255"), "(true,)\n");    // red
    EXPECT_EQ(Call("SetNoteFrameWidth", "1 3"), "(true,)\n");
    EXPECT_EQ(Call("SetNoteFrameWidth", "1 17"), "(false,)\n");
    EXPECT_EQ(Call("SetNoteFontHeight", "-- 1 -24"), "(true,)\n");
    EXPECT_EQ(Call("SetNoteTextColor", "1 16711680"), "(true,)\n");  // blue
    EXPECT_EQ(Call("SetNoteBackColor", "2 0"), "(false,)\n");
    const std::string handle = Call("GetNoteWindowHandle", "1");
    const long window = std::atol(handle.c_str() + 1);
    ASSERT_NE(window, 0) << handle;
    ASSERT_EQ(RunCommand("xdotool windowmove " + std::to_string(window) + " 40 40"), 0);
    ASSERT_EQ(RunCommand("xdotool mousemove 300 230"), 0);  // the cursor away from the note
    Set("Compressor", "'DIB '");                              // frames as the screen showed them
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Call("StartRec"), "(int16 1,)\n");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Call("StopRec"), "(int16 1,)\n");
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 0,)\n"; }, 10s));
    const size_t frameBytes = 320u * 240 * 3;
    const std::vector<uint8_t> rgb =
        FfmpegOutput("-i '" + folder_.file("notes.avi") + "' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_GE(rgb.size(), 5 * frameBytes);
    ASSERT_EQ(rgb.size() % frameBytes, 0u);
    auto pixel = [&](size_t frame, int x, int y) {
        const uint8_t* p = &rgb[frame * frameBytes + (size_t(y) * 320 + size_t(x)) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) < 40 && std::abs(a[1] - b[1]) < 40 && std::abs(a[2] - b[2]) < 40;
    };
    EXPECT_TRUE(near(pixel(0, 41, 41), {255, 0, 0}));        // the frame
    EXPECT_TRUE(near(pixel(0, 40 + 190, 40 + 70), {255, 255, 0}));  // the background
    int blue = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 44; x < 200; ++x) blue += near(pixel(0, x, y), {0, 0, 255});
    EXPECT_GT(blue, 50);  // "Take notes" in blue
    // The note window as the screen shows it now, its text filled in: every frame holds it.
    const std::string grab = folder_.file("note.png");
    ASSERT_EQ(RunCommand("import -window " + std::to_string(window) + " '" + grab + "'"), 0);
    std::vector<uint8_t> shown = FfmpegOutput("-i '" + grab + "' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_GE(shown.size(), 200u * 80 * 3);
    for (size_t frame = 0; frame < rgb.size() / frameBytes; ++frame) {
        int differing = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint8_t* s = &shown[(size_t(y) * 200 + size_t(x)) * 3];
                const std::array<int, 3> recorded = pixel(frame, 40 + x, 40 + y);
                differing += recorded != std::array<int, 3>{s[0], s[1], s[2]};
            }
        EXPECT_EQ(differing, 0) << "frame " << frame;
    }
}

TEST_F(AutomationNotes, FilesAndNumbers) {
    EXPECT_EQ(Call("CreateNote", "''"), "(true,)\n");
    EXPECT_EQ(Call("CreateNote", "'second'"), "(true,)\n");
    EXPECT_EQ(Call("ToggleNote", "0"), "(false,)\n");
    EXPECT_EQ(Call("ToggleNote", "3"), "(false,)\n");
    EXPECT_EQ(Call("ToggleNote", "1"), "(true,)\n");
    EXPECT_EQ(Call("IsNoteVisible", "1"), "(false,)\n");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(1,)\n");
    EXPECT_EQ(Call("GetNoteText", "5"), "('',)\n");
    const std::string saved = folder_.file("set.scn");
    EXPECT_EQ(Call("SaveNotes", "'" + saved + "'"), "(true,)\n");
    EXPECT_EQ(Call("SaveNotes", "'" + folder_.file("missing/set.scn") + "'"), "(false,)\n");
    testsupport::WriteFile(folder_.file("damaged.scn"), "BeginScreenNotes\r\n");
    EXPECT_EQ(Call("ReadNotes", "'" + folder_.file("damaged.scn") + "'"), "(false,)\n");
    EXPECT_EQ(Call("GetNumNotes"), "(2,)\n");
    Call("DeleteAllNotes");
    EXPECT_EQ(Call("GetNumNotes"), "(0,)\n");
    EXPECT_EQ(Call("ReadNotes", "'" + saved + "'"), "(true,)\n");
    EXPECT_EQ(Call("GetNumNotes"), "(2,)\n");
    EXPECT_EQ(Call("GetNoteText", "2"), "('second',)\n");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(1,)\n");
    Call("ShowAllNotes");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(2,)\n");
    Call("HideAllNotes");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(0,)\n");
    EXPECT_EQ(Call("SetNoteText", "2 'changed'"), "(true,)\n");
    EXPECT_EQ(Call("GetNoteText", "2"), "('changed',)\n");
    EXPECT_EQ(Call("ToggleNote", "1"), "(true,)\n");

    // The notes come back after a restart, the shown one shown.
    Call("Terminate");
    ASSERT_EQ(recorder_->Wait(10s), 0);
    Start();
    EXPECT_EQ(Call("GetNumNotes"), "(2,)\n");
    EXPECT_EQ(Call("GetNoteText", "2"), "('changed',)\n");
    EXPECT_EQ(Call("IsNoteVisible", "1"), "(true,)\n");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(1,)\n");
}

// A note file with a hot-key note and a "%key%" note: the key hook toggles the one and shows
// the keys pressed on the other.
TEST_F(AutomationNotes, HotKeysAndKeyTexts) {
    auto block = [](const std::string& text, const std::string& values) {
        return "ScreenNote\r\nText=\r\n" + text + "\r\n=EndText\r\n" + values + "EndScreenNote\r\n";
    };
    const std::string file = folder_.file("keys.scn");
    testsupport::WriteFile(file, "BeginScreenNotes\r\n" + block("", "") + block("hot", "HotKey=120\r\nHotKeyMod=8\r\n") +
                                     block("Key: %key%", "Visible=1\r\nFontHeight=-20\r\nPosSizeL=40\r\nPosSizeT=40\r\n"
                                                         "PosSizeR=300\r\nPosSizeB=100\r\n") +
                                     "EndScreenNotes\r\n\r\n");
    ASSERT_EQ(Call("ReadNotes", "'" + file + "'"), "(true,)\n");
    EXPECT_EQ(Call("GetNumNotesVisible"), "(1,)\n");
    const long window = std::atol(Call("GetNoteWindowHandle", "2").c_str() + 1);
    ASSERT_NE(window, 0);
    std::this_thread::sleep_for(500ms);
    auto grab = [&](const std::string& name) {
        const std::string path = folder_.file(name);
        RunCommand("import -window " + std::to_string(window) + " '" + path + "'");
        return FfmpegOutput("-i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
    };
    const std::vector<uint8_t> before = grab("before.png");
    RunCommand("xdotool key F9");
    EXPECT_TRUE(testsupport::WaitUntil([] { return Call("IsNoteVisible", "1") == "(true,)\n"; }, 5s));
    RunCommand("xdotool key F9");
    EXPECT_TRUE(testsupport::WaitUntil([] { return Call("IsNoteVisible", "1") == "(false,)\n"; }, 5s));
    RunCommand("xdotool key ctrl+shift+F5");
    std::this_thread::sleep_for(500ms);
    const std::vector<uint8_t> after = grab("after.png");
    ASSERT_EQ(before.size(), after.size());
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_GT(changed, 100u);  // "Key: " became "Key: Shift+Ctrl+F5"

    // Without a window manager the note moves after the mouse by its middle and resizes by
    // its corner.
    auto geometry = [&] {
        std::string text;
        RunCommand("xdotool getwindowgeometry " + std::to_string(window), &text);
        return text;
    };
    RunCommand("xdotool mousemove 140 70 mousedown 1 mousemove 160 80 mousemove 180 100 mouseup 1");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return geometry().find("Position: 80,70") != std::string::npos; }, 5s))
        << geometry();
    RunCommand("xdotool mousemove 339 129 mousedown 1 mousemove 350 140 mousemove 369 149 mouseup 1");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return geometry().find("Geometry: 290x80") != std::string::npos; }, 5s))
        << geometry();
}

// With panning locked the area follows the mouse, and a note that follows the area keeps its
// place in the frames while its window moves on the screen.
TEST_F(AutomationNotes, AMovableNoteKeepsItsPlaceWhileTheAreaPans) {
    Call("Terminate");
    ASSERT_EQ(recorder_->Wait(10s), 0);
    testsupport::WriteFile(folder_.file("pan.ini"), "\"Pan Locked\"  1\r\n");
    recorder_ = std::make_unique<ZorvexProcess>(
        std::vector<std::string>{"-initfrom", folder_.file("pan.ini"), "-x0", "-y0", "-w320", "-h240", "-f10", "-a",
                                 folder_.file("pan.avi"), "-i-", "-s-", "-hidden"});
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 0,)\n"; }, 10s));
    const std::string file = folder_.file("movable.scn");
    testsupport::WriteFile(file, "BeginScreenNotes\r\nScreenNote\r\nEndScreenNote\r\nScreenNote\r\nText=\r\nfollows\r\n"
                                 "=EndText\r\nBackColor=FFFF\r\nFrameColor=FF\r\nFrameWidth=3\r\nVisible=1\r\nMovable=1\r\n"
                                 "PosSizeL=40\r\nPosSizeT=40\r\nPosSizeR=240\r\nPosSizeB=120\r\nEndScreenNote\r\n"
                                 "EndScreenNotes\r\n\r\n");
    ASSERT_EQ(Call("ReadNotes", "'" + file + "'"), "(true,)\n");
    RunCommand("xdotool mousemove 300 300");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Call("StartRec"), "(int16 1,)\n");
    std::this_thread::sleep_for(700ms);
    for (int step = 1; step <= 10; ++step) {
        RunCommand("xdotool mousemove " + std::to_string(300 + 20 * step) + " " + std::to_string(300 + 10 * step));
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Call("StopRec"), "(int16 1,)\n");
    ASSERT_TRUE(testsupport::WaitUntil([] { return Call("GetRecordState") == "(int16 0,)\n"; }, 10s));
    // The window moved by as much as the mouse: 200 across, 100 down.
    std::string geometry;
    const long window = std::atol(Call("GetNoteWindowHandle", "1").c_str() + 1);
    RunCommand("xdotool getwindowgeometry " + std::to_string(window), &geometry);
    EXPECT_NE(geometry.find("Position: 240,140"), std::string::npos) << geometry;
    const std::vector<uint8_t> rgb = FfmpegOutput("-sseof -0.3 -i '" + folder_.file("pan.avi") +
                                                  "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    const uint8_t* frame = &rgb[(41 * 320 + 41) * 3];
    const uint8_t* inside = &rgb[(110 * 320 + 230) * 3];
    EXPECT_GT(frame[0], 200);  // the red frame where it was in the first frames
    EXPECT_LT(frame[2], 60);
    EXPECT_GT(inside[1], 200);  // the yellow background
    EXPECT_LT(inside[2], 60);
}

// A note's default face is the font installed for it, not whatever fontconfig guesses (here a
// serif face): the families the recorder's font matching asked for.
class AutomationNotesWithAGuessedFace : public AutomationNotes {
protected:
    AutomationNotesWithAGuessedFace() : guess_(fonts_.path()) {}  // before SetUp starts the recorder
    std::set<std::string> Requested() const { return testsupport::RequestedFontFamilies(recorder_->ErrorOutput()); }
    testsupport::TempFolder fonts_;
    testsupport::SerifFontGuess guess_;
};

TEST_F(AutomationNotesWithAGuessedFace, ANoteIsWrittenInTheInstalledFont) {
    ASSERT_EQ(Call("CreateNote", "'Take notes'"), "(true,)\n");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Requested().count("Tahoma") > 0; }, 10s, 100ms));
    std::this_thread::sleep_for(500ms);  // the match that follows the request
    EXPECT_EQ(Requested().count(guess_.kGuessedFamily), 0u) << recorder_->ErrorOutput();
}

}  // namespace
