// Recordings of a real X screen (Xvfb): a client shows a known picture under the recording
// area, XTEST moves and presses the pointer, and the files are read back by the RIFF walker,
// by ffprobe and by ffmpeg.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/LockedTemporaryFile.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/capture/CaptureEngine.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/capture/NotesFollower.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/FlashingWindow.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/capture/RecordingHost.h"

using namespace std::chrono_literals;

namespace {

constexpr int kAreaX = 40, kAreaY = 30, kWidth = 320, kHeight = 240;

uint32_t Code(const char* text) {
    uint32_t code;
    std::memcpy(&code, text, 4);
    return code;
}

// The pixel (x, y), top-down, of a 32-bit bottom-up frame as 0xRRGGBB.
uint32_t FramePixel(const std::vector<uint8_t>& frame, int x, int y) {
    const uint8_t* p = frame.data() + size_t(kHeight - 1 - y) * kWidth * 4 + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Pixels of a frame that differ from the picture outside `box` (area coordinates).
int DifferencesOutside(const std::vector<uint8_t>& frame, int left, int top, int right, int bottom) {
    int differences = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((x < left || x >= right || y < top || y >= bottom) &&
                FramePixel(frame, x, y) != PictureWindow::Colour(x, y, kWidth, kHeight))
                ++differences;
    return differences;
}

// The frames of a file that hold a picture: on a loaded machine a tick may come a period late,
// and its frame is an empty chunk.
std::vector<std::vector<uint8_t>> Pictures(const std::string& path) {
    std::vector<std::vector<uint8_t>> pictures = VideoChunks(path);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(), [](auto& c) { return c.empty(); }), pictures.end());
    return pictures;
}

}  // namespace

class RecordingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { picture_ = new PictureWindow(kAreaX, kAreaY, kWidth, kHeight); }
    static void TearDownTestSuite() {
        delete picture_;
        picture_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(picture_->shown()) << "no X display";
        SetUncompressedArea(settings_, kAreaX, kAreaY, kWidth, kHeight, path_);
        settings_.PanModifiers = 0;
        picture_->MovePointer(kAreaX + 100, kAreaY + 80);
    }

    void Record(int milliseconds, int startState = 1) {
        ASSERT_EQ(engine_.StartRecording(startState), 1);
        RunEventsFor(milliseconds);
        engine_.StopRecording();
    }

    static PictureWindow* picture_;
    testsupport::TempFolder folder_;
    std::string path_ = folder_.file("clip.avi");
    RecorderSettings settings_;
    RecordingHost host_;
    CaptureEngine engine_{settings_, host_, testsupport::BuildDir() + "/data"};
};

PictureWindow* RecordingTest::picture_ = nullptr;

TEST_F(RecordingTest, DibFramesShowThePictureTheCursorAndTheStarburstWhileAButtonIsHeld) {
    settings_.AddStarburst = 1;
    QTimer::singleShot(1400, [] { picture_->PressButton(1, true); });
    QTimer::singleShot(2400, [] { picture_->PressButton(1, false); });
    Record(3000);
    CheckFile(path_);
    const size_t chunks = VideoChunks(path_).size();
    const std::vector<std::vector<uint8_t>> frames = Pictures(path_);
    EXPECT_NEAR(double(chunks), 30, 2);
    EXPECT_GE(frames.size(), chunks - 3);
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].stringId, 120);
    EXPECT_EQ(host_.statusLines[0].arguments,
              (std::vector<std::string>{std::to_string(frames.size()), std::to_string(chunks - frames.size())}));
    const int cx = 100, cy = 80;  // the pointer, in the area
    int starred = 0;
    for (const std::vector<uint8_t>& frame : frames) {
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(DifferencesOutside(frame, cx - 32, cy - 32, cx + 32, cy + 32), 0);
        EXPECT_GT(DifferencesOutside(frame, 0, 0, 0, 0), 0) << "the cursor is drawn";
        if (FramePixel(frame, cx - 6, cy) == 0xFF0000) ++starred;  // the horizontal stroke's start
    }
    EXPECT_GE(starred, 5);
    EXPECT_LE(starred, 15);
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{"clip.avi"}) << "the reserve file is gone";
}

// A take named without a folder goes into the documents folder the settings' defaults name,
// numbered past the takes already there; nothing changes the process's working folder, which
// the recording's threads share.
TEST_F(RecordingTest, ATakeNamedWithoutAFolderGoesIntoTheDocumentsFolder) {
    struct Case {
        int incFilename;
        std::string expected;
    };
    for (const Case& c : {Case{0, "take.avi"}, Case{1, "take0002.avi"}}) {
        SCOPED_TRACE(c.expected);
        testsupport::TempFolder documents;
        testsupport::WriteFile(documents.file("take0001.avi"), "an earlier take");
        testsupport::ScopedEnv documentsFolder("XDG_DOCUMENTS_DIR", documents.path());
        const testsupport::ScopedWorkingFolder workingFolder;
        const std::filesystem::path& before = workingFolder.start();
        SettingsStore store(settings_, folder_.path());
        SetUncompressedArea(settings_, kAreaX, kAreaY, kWidth, kHeight, "take.avi");
        settings_.IncFilename = c.incFilename;
        settings_.PanModifiers = 0;
        Record(500);
        EXPECT_EQ(std::filesystem::current_path(), before);
        EXPECT_EQ(engine_.outputFileName(), documents.file(c.expected));
        CheckFile(documents.file(c.expected));
        EXPECT_EQ(testsupport::ReadFile(documents.file("take0001.avi")), "an earlier take");
        EXPECT_FALSE(std::filesystem::exists(before / c.expected)) << "a take in the working folder";
    }
}

TEST_F(RecordingTest, WithoutRecordCursorFramesAreThePictureExactly) {
    settings_.RecordCursor = 0;
    settings_.AddStarburst = 1;
    picture_->PressButton(1, true);
    Record(1000);
    picture_->PressButton(1, false);
    CheckFile(path_);
    const std::vector<std::vector<uint8_t>> frames = Pictures(path_);
    ASSERT_GE(frames.size(), 8u);
    for (const std::vector<uint8_t>& frame : frames) EXPECT_EQ(DifferencesOutside(frame, 0, 0, 0, 0), 0);
}

TEST_F(RecordingTest, TheAreaMarksStayOutsideTheFrames) {
    settings_.RecordCursor = 0;
    uint32_t edge = 0, band = 0, inside = 0;
    QTimer::singleShot(500, [&] {
        edge = picture_->ScreenPixel(kAreaX - 2, kAreaY + 50);
        band = picture_->ScreenPixel(kAreaX - 1, kAreaY + 50);
        inside = picture_->ScreenPixel(kAreaX, kAreaY + 50);
    });
    Record(1000);
    EXPECT_EQ(band, 0xFF0000u) << "the frame window is red while recording";
    EXPECT_EQ(edge, 0xC0C0C0u);
    EXPECT_EQ(inside, PictureWindow::Colour(0, 50, kWidth, kHeight));
    EXPECT_EQ(picture_->ScreenPixel(kAreaX - 1, kAreaY + 50), 0u) << "gone after the stop";
    // The blinking rectangle instead of the frame window.
    settings_.BlinkRect = 1;
    Record(1000);
    CheckFile(path_);
    const std::vector<std::vector<uint8_t>> frames = Pictures(path_);
    ASSERT_GE(frames.size(), 8u);
    for (const std::vector<uint8_t>& frame : frames) EXPECT_EQ(DifferencesOutside(frame, 0, 0, 0, 0), 0);
}

TEST_F(RecordingTest, AutoPanFollowsThePointer) {
    // Screen notes that follow the area are told where it went (on the capturing thread).
    struct Notes : NotesFollower {
        bool HasNotes() override { return true; }
        bool FollowArea(const RectLTRB& area, bool move) override {
            last = area;
            moved = move;
            return true;
        }
        RectLTRB last;
        bool moved = false;
    } notes;
    engine_.setNotesFollower(&notes);
    settings_.PanLocked = 1;
    settings_.RecordCursor = 0;
    QTimer::singleShot(500, [] { picture_->MovePointer(kAreaX + 150, kAreaY + 70); });  // 50 right, 10 up
    Record(1000);
    EXPECT_EQ(settings_.StartX, kAreaX + 50);
    EXPECT_EQ(settings_.StartY, kAreaY - 10);
    EXPECT_EQ(notes.last, (RectLTRB{kAreaX + 50, kAreaY - 10, kAreaX + 50 + kWidth, kAreaY - 10 + kHeight}));
    EXPECT_TRUE(notes.moved);
    CheckFile(path_);
    // The last frame shows the picture moved with the area: 50 pixels of it are gone on the left.
    const std::vector<uint8_t> last = Pictures(path_).back();
    EXPECT_EQ(FramePixel(last, 0, 20), PictureWindow::Colour(50, 10, kWidth, kHeight));
}

TEST_F(RecordingTest, ExactlyThePanModifiersInvertPanning) {
    settings_.PanModifiers = 6;  // Ctrl+Shift
    settings_.RecordCursor = 0;
    // Shift alone: no panning.
    picture_->PressKey(XK_Shift_L, true);
    QTimer::singleShot(300, [] { picture_->MovePointer(kAreaX + 120, kAreaY + 80); });
    // Ctrl+Shift: panning.
    QTimer::singleShot(600, [] { picture_->PressKey(XK_Control_L, true); });
    QTimer::singleShot(900, [] { picture_->MovePointer(kAreaX + 150, kAreaY + 80); });
    QTimer::singleShot(1200, [] {
        picture_->PressKey(XK_Control_L, false);
        picture_->PressKey(XK_Shift_L, false);
    });
    Record(1500);
    EXPECT_EQ(settings_.StartX, kAreaX + 30);
    EXPECT_EQ(settings_.StartY, kAreaY);
}

TEST_F(RecordingTest, TheHarnessRecordsFromAnOptionFile) {
    const std::string options = folder_.file("run.ini");
    testsupport::WriteFile(options, "\"AVIFileName\"  \"" + path_ +
                                        "\"\r\n\"IncFilename\"  0\r\n\"RecSound\"  0\r\n\"Compressor\"  1196444237\r\n"
                                        "\"StartX\"  40\r\n\"StartY\"  30\r\n");
    std::string output;
    EXPECT_EQ(testsupport::RunCommand(testsupport::BuildDir() + "/bin/zorvex2-capture '" + options + "' 1 2>/dev/null",
                                      &output),
              0);
    EXPECT_NE(output.find("dropped=0 audio=0 file=" + path_), std::string::npos) << output;
    CheckFile(path_);
    EXPECT_EQ(ProbeStream(path_, "v")["codec_name"], "mjpeg");
}

// The lowest PSNR over the frames ffmpeg decodes from `path`, against the picture; 0 when
// fewer than `least` frames decode.
double LowestPsnr(const std::string& path, size_t least) {
    const std::vector<uint8_t> rgb = FfmpegOutput("-i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t(kWidth) * kHeight * 3;
    if (rgb.size() / frameBytes < least) return 0;
    double lowest = 1000;
    for (size_t frame = 0; frame < rgb.size() / frameBytes; ++frame) {
        double squares = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t expected = PictureWindow::Colour(x, y, kWidth, kHeight);
                const uint8_t* got = rgb.data() + frame * frameBytes + (size_t(y) * kWidth + x) * 3;
                for (int c = 0; c < 3; ++c) {
                    const double d = double(got[c]) - double(expected >> (16 - 8 * c) & 0xFF);
                    squares += d * d;
                }
            }
        }
        lowest = std::min(lowest, squares == 0 ? 999.0 : 10 * std::log10(255.0 * 255.0 * double(frameBytes) / squares));
    }
    return lowest;
}

TEST_F(RecordingTest, MjpegDecodesCloseToThePicture) {
    settings_.RecordCursor = 0;
    settings_.Compressor = int32_t(Code("MJPG"));
    Record(1500);
    CheckFile(path_);
    EXPECT_EQ(ProbeStream(path_, "v")["codec_name"], "mjpeg");
    EXPECT_GE(LowestPsnr(path_, 10), 30.0);
}

// Every compressor of the table, and the frames as they are at 24 bits: each file decodes,
// the right way up (a picture upside down or mirrored scores far lower).
TEST_F(RecordingTest, EveryCompressorDecodesTheRightWayUp) {
    struct Case {
        int32_t compressor;  // 0: the default for the screen, "MSVC" at 32 bits
        int maxBpp;
        const char* codec;
        double psnr;
    } cases[] = {
        {0, 0, "msvideo1", 24},
        {int32_t(Code("XVID")), 0, "mpeg4", 28},
        {int32_t(Code("H264")), 0, "h264", 30},
        {int32_t(Code("FFV1")), 0, "ffv1", 99},
        {int32_t(Code("HFYU")), 0, "huffyuv", 30},
        {int32_t(Code("DIB ")), 24, "rawvideo", 99},
    };
    settings_.RecordCursor = 0;
    for (const Case& c : cases) {
        settings_.Compressor = c.compressor;
        settings_.MaxBpp = c.maxBpp;
        Record(800);
        CheckFile(path_);
        EXPECT_EQ(ProbeStream(path_, "v")["codec_name"], c.codec);
        EXPECT_GE(LowestPsnr(path_, 5), c.psnr) << c.codec;
    }
}

TEST_F(RecordingTest, SingleFrameWhilePausedAddsOneFrameAndItsSilence) {
    settings_.RecSound = 1;
    settings_.SoundDevID = 999;  // no such device: the stream gets only the silence
    settings_.SoundChannels = 2;
    settings_.SoundSampRate = 22050;
    settings_.SoundSampSize = 16;
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    ASSERT_EQ(engine_.StartRecording(2), 1);
    RunEventsFor(400);
    engine_.OnSingleShot();
    RunEventsFor(400);
    engine_.StopRecording();
    CheckFile(path_);
    const WalkedAvi walked = WalkAvi(path_);
    std::vector<uint32_t> audioSizes;
    size_t videoChunks = 0;
    for (const WalkedChunk& chunk : walked.allChunks()) {
        if (chunk.id == "01wb") audioSizes.push_back(chunk.size);
        if (chunk.id == "00db") ++videoChunks;
    }
    EXPECT_EQ(videoChunks, 1u);
    EXPECT_EQ(audioSizes, std::vector<uint32_t>{2205 * 4});
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    EXPECT_EQ(walked.streamLengths[1], 2205u);  // sample frames, whole ones of both channels
    EXPECT_EQ(engine_.audioSamplesWritten(), 4410);
}

// Sound asked for from a device that does not start: the take goes on without it, its sound
// stream stays empty, and the result says so beside the counts, as for a device lost midway.
// It is no success: a caller waiting for the take to record learns it from the start, and
// one waiting for the stop with the file whole.
TEST_F(RecordingTest, WithoutASoundDeviceTheAudioStreamHasNoChunksAndTheResultSaysSo) {
    settings_.RecSound = 1;
    settings_.SoundDevID = 999;
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    const std::string note = "No sound was recorded: there is no sound input device number 999.";
    ASSERT_EQ(engine_.StartRecording(1), 1);
    EXPECT_EQ(engine_.SoundNote(), note);
    RunEventsFor(800);
    engine_.StopRecording();
    ASSERT_EQ(host_.finished.size(), 1u);
    ASSERT_TRUE(host_.finished[0]) << "the stop's callers told the take lacks its sound";
    EXPECT_EQ(host_.finished[0]->text, note);
    CheckFile(path_);
    const WalkedAvi walked = WalkAvi(path_);
    EXPECT_EQ(walked.streams, 2u);
    for (const WalkedChunk& chunk : walked.allChunks()) EXPECT_NE(chunk.id, "01wb");
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].stringId, 120);
    EXPECT_EQ(host_.statusLines[0].note, note);
    EXPECT_EQ(host_.incomplete, std::vector<std::string>{note});
    // The next take with its sound off is a plain success.
    settings_.RecSound = 0;
    host_ = RecordingHost();
    Record(300);
    EXPECT_TRUE(host_.incomplete.empty());
    ASSERT_EQ(host_.finished.size(), 1u);
    EXPECT_FALSE(host_.finished[0]);
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].note, "");
}

// Video chunks of a file: all of them, and the empty ones (dropped frames).
std::pair<int64_t, int64_t> ChunkCounts(const std::string& path) {
    const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
    return {int64_t(chunks.size()), std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return c.empty(); })};
}

// The event loop's longest stall while `run` goes on: a probe every 5 ms notes the gaps.
template <typename Run>
int64_t LongestStallMs(Run run) {
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    int64_t longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max<int64_t>(longest, sinceProbe.restart() - 5); });
    probe.start(5);
    run();
    return longest;
}

TEST_F(RecordingTest, AStalledWindowThreadLosesNoFrame) {
    // The window's thread stalls for 1.5 s: the writer goes on without it.
    QTimer::singleShot(1500, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    ASSERT_EQ(engine_.StartRecording(1), 1);
    QElapsedTimer recorded;
    recorded.start();
    RunEventsFor(4000);
    const double seconds = double(recorded.elapsed()) / 1000;
    engine_.StopRecording();
    CheckFile(path_);
    const auto [chunks, empty] = ChunkCounts(path_);
    EXPECT_NEAR(double(chunks), seconds * 10, 2);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(engine_.framesDropped(), 0);
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].arguments, (std::vector<std::string>{std::to_string(chunks), "0"}));
}

// The default compressor on the whole screen at 30 frames a second is slower than the frames
// come: the window's thread still runs freely, the frames the writer cannot take are empty
// chunks, every frame taken (the ring is full at the stop) is a picture in the file, and the
// result line counts the file. Half a second before the stop a white square appears: the take
// ends on a picture that shows it.
TEST_F(RecordingTest, ASlowCompressorNeitherStallsTheWindowThreadNorLosesTheEnd) {
    settings_.Compressor = 0;
    settings_.StartX = settings_.StartY = 0;
    settings_.Width = 1280;
    settings_.Height = 1024;
    settings_.FPS = settings_.FPSPlay = 30;
    ASSERT_EQ(engine_.StartRecording(1), 1);
    QElapsedTimer recorded;
    recorded.start();
    FlashingWindow square(600, 400, 200, 200, std::chrono::steady_clock::now() + 2500ms, 60s);
    const int64_t stall = LongestStallMs([] { RunEventsFor(3000); });
    // A window thread starved on a busy machine shows the square late: the take goes on until
    // the screen has it, and a few ticks more.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return !square.changes().empty();
        },
        10s))
        << "the square on the screen";
    // The compressor is slower than the frames come: the take goes on until frames are taken
    // after the square showed, however few of the ticks a busy machine lets it take.
    const int64_t takenBefore = engine_.framesTaken();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine_.framesTaken() >= takenBefore + 2;
        },
        10s))
        << "two frames taken after the square showed";
    const double seconds = double(recorded.elapsed()) / 1000;
    engine_.StopRecording();
    // Compressing on the window's thread starved its event loop for seconds; the benchmark
    // measures how short the stalls are, this only that there are none of that kind.
    EXPECT_LT(stall, 500);
    CheckFile(path_);
    ASSERT_FALSE(VideoChunks(path_).back().empty()) << "the take ends on a picture";
    std::string pictures;
    testsupport::RunCommand("ffmpeg -v error -i '" + path_ + "' -vf scale=160:128 -f rawvideo -pix_fmt rgb24 -",
                            &pictures);
    ASSERT_GE(pictures.size(), 160u * 128 * 3);
    const uint8_t* last = reinterpret_cast<const uint8_t*>(pictures.data()) + pictures.size() - 160 * 128 * 3;
    const uint8_t* inSquare = last + (62 * 160 + 87) * 3;
    EXPECT_GT(std::min({inSquare[0], inSquare[1], inSquare[2]}), 200) << "the last picture is the screen's last";
    EXPECT_EQ(ProbeStream(path_, "v")["codec_name"], "msvideo1");
    const auto [chunks, empty] = ChunkCounts(path_);
    EXPECT_NEAR(double(chunks) / 30, seconds, 0.15) << "the video covers the recording";
    // The last picture may stand for the drops after it too.
    EXPECT_GE(chunks - empty, engine_.framesTaken()) << "every frame taken is a picture in the file";
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].arguments,
              (std::vector<std::string>{std::to_string(chunks - empty), std::to_string(empty)}));
    EXPECT_EQ(engine_.framesDropped(), empty);
}

// The capture clock of a test: the real one, put forward at will as a stall would. Held, it
// keeps the timer thread asleep past its deadline, as a machine that starves the thread does.
class JumpingClock : public CaptureClock {
public:
    int64_t NowMs() override { return real_.NowMs() + offset_; }
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override {
        if (!real_.SleepUntil(deadlineMs - offset_, cancel)) return false;
        std::unique_lock lock(mutex_);
        if (held_) {
            sleepersHeld_ = 1;
            changed_.notify_all();
        }
        while (held_ && !cancel) changed_.wait_for(lock, 5ms);  // a cancel is no notification
        sleepersHeld_ = 0;
        return !cancel;
    }
    void Jump(int64_t ms) { offset_ += ms; }
    // Holds the timer and waits until it sleeps past a deadline; false after 10 s.
    bool HoldTheTimer() {
        std::unique_lock lock(mutex_);
        held_ = true;
        return changed_.wait_for(lock, testsupport::Scaled(10s), [this] { return sleepersHeld_ > 0; });
    }
    void ReleaseTheTimer() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }

private:
    MonotonicClock real_;
    std::atomic<int64_t> offset_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int sleepersHeld_ = 0;
};

TEST_F(RecordingTest, TicksMissedInAStallAreDroppedFramesSoTheVideoKeepsTheClock) {
    JumpingClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    ASSERT_EQ(engine.StartRecording(1), 1);
    QElapsedTimer recorded;
    recorded.start();
    RunEventsFor(1000);
    clock.Jump(2000);  // 20 ticks missed
    RunEventsFor(1000);
    const double seconds = double(recorded.elapsed()) / 1000 + 2;
    engine.StopRecording();
    CheckFile(path_);
    const auto [chunks, empty] = ChunkCounts(path_);
    // Without the drops the video would be 20 frames short. A busy machine may also take the
    // last tick or two before the stop late, and the stop ends the ticks: those are not in it.
    EXPECT_NEAR(double(chunks), seconds * 10, 4);
    EXPECT_NEAR(double(empty), 20, 1);
    EXPECT_EQ(engine.framesDropped(), empty);
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].arguments,
              (std::vector<std::string>{std::to_string(chunks - empty), std::to_string(empty)}));
    EXPECT_EQ(host_.frameRateInfo, 0);
}

// The timer thread sleeps through a second of ticks (a starved thread) right before the take
// is stopped, or paused and then stopped: those ticks were due while it recorded, so they
// are dropped frames, and the picture lasts as long as the recording ran.
TEST_F(RecordingTest, TicksAStarvedTimerOwesAtTheStopOrAPauseAreDroppedFrames) {
    for (const bool pauseFirst : {false, true}) {
        SCOPED_TRACE(pauseFirst ? "paused, then stopped" : "stopped");
        std::filesystem::remove(path_);
        host_ = RecordingHost();
        JumpingClock clock;
        CaptureEngine engine(settings_, host_, "", &clock);
        const int64_t beforeStart = clock.NowMs();
        ASSERT_EQ(engine.StartRecording(1), 1);
        const int64_t afterStart = clock.NowMs();
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                RunEventsFor(10);
                return engine.framesTaken() >= 5;
            },
            10s))
            << "five frames taken";
        ASSERT_TRUE(clock.HoldTheTimer()) << "the timer to sleep past its deadline";
        clock.Jump(1000);  // ten ticks due and not taken
        const int64_t beforeEnd = clock.NowMs();
        if (pauseFirst) engine.SetPaused(true);
        else engine.StopRecording();
        const int64_t afterEnd = clock.NowMs();
        clock.ReleaseTheTimer();
        engine.StopRecording();
        CheckFile(path_);
        const auto [chunks, empty] = ChunkCounts(path_);
        const double msPerFrame = 1000 / settings_.FPS;
        EXPECT_GE(chunks, int64_t((beforeEnd - afterStart) / msPerFrame)) << "every tick due is in the file";
        EXPECT_LE(chunks, int64_t((afterEnd - beforeStart) / msPerFrame)) << "no tick is in it twice";
        EXPECT_GE(empty, 9);
        EXPECT_EQ(engine.framesDropped(), empty);
        ASSERT_EQ(host_.statusLines.size(), 1u);
        EXPECT_EQ(host_.statusLines[0].arguments,
                  (std::vector<std::string>{std::to_string(chunks - empty), std::to_string(empty)}));
    }
}

// The real capture clock, which can hold a tick: the timer thread's next look at it waits until
// `released` holds or 300 ms have passed. Its first look in a tick comes after the tick has
// counted itself and before it takes its frame.
class TickHoldingClock : public CaptureClock {
public:
    int64_t NowMs() override {
        if (std::this_thread::get_id() != starter_ && hold_.exchange(false)) {
            holding_ = true;
            const auto until = std::chrono::steady_clock::now() + 300ms;
            while (!released_() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
            holding_ = false;
        }
        return real_.NowMs();
    }
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override {
        return real_.SleepUntil(deadlineMs, cancel);
    }
    // From the thread that started the take.
    void HoldTheNextTick(std::function<bool()> released) {
        released_ = std::move(released);
        starter_ = std::this_thread::get_id();
        hold_ = true;
    }
    bool holding() const { return holding_; }

private:
    MonotonicClock real_;
    std::function<bool()> released_;
    std::atomic<std::thread::id> starter_;
    std::atomic<bool> hold_{false}, holding_{false};
};

// The take stops while a tick that has counted itself has yet to take its frame (the stop's
// state change is let through to it, if the stop makes it without waiting for the tick): the
// tick's frame is in the file all the same, so the picture holds every tick due by the stop.
TEST_F(RecordingTest, ATickUnderWayWhenTheTakeStopsKeepsItsFrame) {
    TickHoldingClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    ASSERT_EQ(engine.StartRecording(1), 1);
    const int64_t afterStart = clock.NowMs();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine.framesTaken() >= 3;
        },
        10s))
        << "three frames taken";
    clock.HoldTheNextTick([&] { return engine.recordState() == 0; });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return clock.holding(); }, 10s)) << "a tick held";
    RunEventsFor(50);  // the stop comes halfway to the next tick
    const int64_t beforeEnd = clock.NowMs();
    engine.StopRecording();
    CheckFile(path_);
    const auto [chunks, empty] = ChunkCounts(path_);
    EXPECT_GE(chunks, (beforeEnd - afterStart) / 100) << "every tick due is in the file; " << empty << " dropped";
}

// The timer thread never gets to its first tick: the take has no frame, and its ticks due at
// the stop make no file of empty chunks.
TEST_F(RecordingTest, ATakeWhoseTimerNeverTickedLeavesNoFile) {
    JumpingClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    ASSERT_EQ(engine.StartRecording(1), 1);
    ASSERT_TRUE(clock.HoldTheTimer()) << "the timer to sleep past its first deadline";
    clock.Jump(1000);
    engine.StopRecording();
    clock.ReleaseTheTimer();
    EXPECT_EQ(engine.framesTaken(), 0);
    EXPECT_FALSE(std::ifstream(path_).good());
    EXPECT_TRUE(host_.statusLines.empty());
}

// A take of a frame every 1000 s that runs 25 days (past the 24.8 days that 32 bits of
// milliseconds hold), its one picture a single frame: the ticks due by the stop are dropped
// frames, the last showing the picture again, so the video lasts as long as the take.
TEST_F(RecordingTest, ATakeOfWeeksKeepsItsTime) {
    settings_.FPS = settings_.FPSPlay = 0.001;
    JumpingClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    ASSERT_EQ(engine.StartRecording(2), 1);
    engine.RecordSingleFrame();
    engine.SetPaused(false);
    constexpr int64_t kDays = 25;
    clock.Jump(kDays * 24 * 3600 * 1000);
    engine.StopRecording();
    CheckFile(path_);
    const auto [chunks, empty] = ChunkCounts(path_);
    EXPECT_EQ(chunks, 1 + kDays * 24 * 36 / 10) << "the picture and a tick every 1000 s";
    EXPECT_EQ(chunks - empty, 2) << "the picture, and again at the end";
}

TEST_F(RecordingTest, AStallBeforeTheFirstFrameIsDroppedFramesNotAStop) {
    JumpingClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    ASSERT_EQ(engine.StartRecording(1), 1);
    QElapsedTimer recorded;
    recorded.start();
    clock.Jump(1500);  // the first tick finds 15 ticks missed, and no frame taken yet
    RunEventsFor(1000);
    const double seconds = double(recorded.elapsed()) / 1000 + 1.5;
    engine.StopRecording();
    EXPECT_EQ(host_.frameRateInfo, 0);
    CheckFile(path_);
    const auto [chunks, empty] = ChunkCounts(path_);
    // The jump's ticks are drops, and so are those a busy machine starves the timer of (a first
    // tick a few hundred milliseconds late); the take goes on with frames after them, and
    // the video keeps the clock's time.
    EXPECT_GE(empty, 14);
    EXPECT_GE(chunks - empty, 1);
    EXPECT_NEAR(double(chunks), seconds * 10, 4);
}

// The capture clock of a machine up for 100 s, whose timer thread gets the first tick of a take
// at once: the thread that starts the take is held 200 ms in each look at the clock until the
// timer has slept for the first time (a busy moment), and the first sleep ends at once. So the
// first tick runs while the start is held after creating the timer's thread.
class FirstTickAtOnceClock : public CaptureClock {
public:
    static constexpr int64_t kUptimeMs = 100'000;

    int64_t NowMs() override {
        if (atOnce_ && std::this_thread::get_id() == starter_) std::this_thread::sleep_for(200ms);
        return real_.NowMs() + kUptimeMs;
    }
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override {
        if (atOnce_.exchange(false)) return !cancel;
        return real_.SleepUntil(deadlineMs - kUptimeMs, cancel);
    }
    // The next take, started by the calling thread, gets its first tick at once.
    void NextTickAtOnce() {
        starter_ = std::this_thread::get_id();
        atOnce_ = true;
    }

private:
    MonotonicClock real_;
    std::atomic<bool> atOnce_{false};
    std::atomic<std::thread::id> starter_;
};

// Each take's first tick runs before its start goes on: it measures its lateness from its own
// take's start, so it finds no ticks missed (not the machine's uptime in the first take, nor
// the time since the last take's start in the second, which follows two idle seconds), and
// the picture is no longer than the take.
TEST_F(RecordingTest, AFirstTickThatComesAtOnceCountsNoTimeBeforeItsTake) {
    FirstTickAtOnceClock clock;
    CaptureEngine engine(settings_, host_, "", &clock);
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE("take " + std::to_string(take));
        if (take > 0) RunEventsFor(2000);
        std::filesystem::remove(path_);
        clock.NextTickAtOnce();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(engine.StartRecording(1), 1);
        RunEventsFor(1000);
        engine.StopRecording();
        const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        CheckFile(path_);
        const auto [chunks, empty] = ChunkCounts(path_);
        // A tick at the start and one every tenth of a second after it.
        EXPECT_LE(chunks, int64_t(ran * 10) + 1) << "of a take that ran " << ran << " s, " << empty << " dropped";
        EXPECT_GE(chunks, 5);
    }
}

// The reserve that keeps room for the index takes a name of its own beside the take: a file the
// user keeps as "<take>.bak", or a link of that name, is left as it was (and what the link
// points at), and the folder holds nothing more after the take than before it but the take.
TEST_F(RecordingTest, TheReserveLeavesTheUsersOwnFilesAlone) {
    const std::string target = folder_.file("elsewhere.txt");
    testsupport::WriteFile(target, "what the link points at");
    testsupport::WriteFile(path_ + ".bak", "the user's own copy");
    const std::string linked = folder_.file("linked.avi");
    std::filesystem::create_symlink(target, linked + ".bak");
    for (const std::string& take : {path_, linked}) {
        SCOPED_TRACE(take);
        std::set<std::string> expected = FolderListing(folder_.path());
        expected.insert(std::filesystem::path(take).filename().string());
        settings_.AVIFileName = take;
        Record(300);
        CheckFile(take);
        EXPECT_EQ(FolderListing(folder_.path()), expected);
        EXPECT_TRUE(testsupport::ReadFile(path_ + ".bak") == "the user's own copy") << "the user's file as it was";
        EXPECT_TRUE(std::filesystem::is_symlink(linked + ".bak"));
        EXPECT_TRUE(testsupport::ReadFile(target) == "what the link points at") << "what the link points at as it was";
    }
}

// A take never removes the file of its name before it has a frame of its own: a take that ends
// without one (paused from its start, as a pause just after a finish starts one) leaves an
// earlier file as it was, and a take with frames takes its place once it has them. Nothing
// else is left in the folder.
TEST_F(RecordingTest, AnEarlierFileOfTheNameStaysUntilTheTakeHasAFrame) {
    Record(300);
    const std::string earlier = testsupport::ReadFile(path_);
    ASSERT_FALSE(earlier.empty());
    Record(300, 2);
    EXPECT_EQ(engine_.picturesWritten() + engine_.emptyChunksWritten(), 0);
    EXPECT_TRUE(testsupport::ReadFile(path_) == earlier) << "the earlier take as it was";
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{"clip.avi"});

    ASSERT_EQ(engine_.StartRecording(1), 1);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine_.picturesWritten() > 0 && testsupport::ReadFile(path_) != earlier;
        },
        30s))
        << "the new take under the name once it has a frame";
    engine_.StopRecording();
    CheckFile(path_);
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{"clip.avi"});
}

// A take that replaces an earlier file of its name is made as a new take is: with the mode a
// new file of that name gets (the umask the tests run under applied), not a hidden file's own.
TEST_F(RecordingTest, ATakeOverAnEarlierFileGetsTheModeOfANewOne) {
    Record(300);
    struct stat fresh {}, over {};
    ASSERT_EQ(::stat(path_.c_str(), &fresh), 0);
    Record(300);
    ASSERT_EQ(::stat(path_.c_str(), &over), 0);
    EXPECT_NE(over.st_ino, fresh.st_ino) << "the second take in the first one's place";
    EXPECT_EQ(over.st_mode & 07777, fresh.st_mode & 07777);
}

// The take's rename over the earlier file fails (once): the earlier file stays as it was, the
// take ends on its own saying so, and its own file goes. Never both the failure told and the
// earlier file replaced.
TEST_F(RecordingTest, ATakeThatCannotTakeTheEarlierFilesPlaceLeavesItAndSaysSo) {
    Record(300);
    const std::string earlier = testsupport::ReadFile(path_);
    const size_t results = host_.statusLines.size();
    std::atomic<int> renames{0};
    platform::testing::SetTemporaryFileFailureHook([&renames](platform::testing::TemporaryFileCall call) {
        return call == platform::testing::TemporaryFileCall::kRename && ++renames == 1 ? EIO : 0;
    });
    ASSERT_EQ(engine_.StartRecording(1), 1);
    const bool ended = testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine_.recordState() == 0 && !engine_.finishing();
        },
        30s);
    platform::testing::SetTemporaryFileFailureHook(nullptr);
    ASSERT_TRUE(ended) << "the take to end on its own";
    EXPECT_TRUE(engine_.stoppedOnItsOwn());
    EXPECT_TRUE(testsupport::ReadFile(path_) == earlier) << "the earlier take as it was";
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{"clip.avi"});
    ASSERT_FALSE(host_.finished.empty());
    ASSERT_TRUE(host_.finished.back().has_value()) << "the stop says the take is not kept";
    EXPECT_NE(host_.finished.back()->text.find("cannot take the place of " + path_ + ": Input/output error"),
              std::string::npos)
        << host_.finished.back()->text;
    EXPECT_EQ(host_.statusLines.size(), results) << "no result line counts frames of a file that is gone";
}

namespace {

// A running zorvex2-capture, killed with SIGKILL when the object goes.
class CaptureProcess {
public:
    CaptureProcess(const std::string& options, int seconds) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string program = testsupport::BuildDir() + "/bin/zorvex2-capture";
            const std::string length = std::to_string(seconds);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(program.c_str(), program.c_str(), options.c_str(), length.c_str(), nullptr);
            _exit(127);
        }
    }
    ~CaptureProcess() { Kill(); }
    CaptureProcess(const CaptureProcess&) = delete;
    CaptureProcess& operator=(const CaptureProcess&) = delete;
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

uint32_t RiffSize(const std::string& path) {
    const std::string start = testsupport::ReadFile(path).substr(0, 8);
    uint32_t size = 0;
    if (start.size() == 8) std::memcpy(&size, start.data() + 4, 4);
    return size;
}

}  // namespace

// A take killed while it records (the memory killer, a crash, a logout that stops waiting)
// leaves a file that plays up to shortly before the kill: its header keeps up with what the
// file holds, without the room grown ahead. Killed as soon as it took the earlier file's place
// it plays too: the earlier file is never given up for a file that does not. The next take
// removes the killed take's reserve.
TEST_F(RecordingTest, AKilledTakeLeavesAFileThatPlaysUpToShortlyBeforeTheKill) {
    constexpr int kFps = 10;  // the settings' own
    const std::string options = folder_.file("run.ini");
    testsupport::WriteFile(options, "\"AVIFileName\"  \"" + path_ +
                                        "\"\r\n\"IncFilename\"  0\r\n\"RecSound\"  0\r\n\"Compressor\"  1196444237\r\n"
                                        "\"StartX\"  40\r\n\"StartY\"  30\r\n");
    Record(300);
    for (const uint64_t framesBeforeKill : {0, 20}) {
        SCOPED_TRACE("killed " + std::to_string(framesBeforeKill) + " frames after its place was taken");
        const ino_t earlier = Inode(path_);
        CaptureProcess take(options, 60);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Inode(path_) != earlier; }, 30s))
            << "the take in the earlier file's place";
        ASSERT_TRUE(testsupport::WaitUntil([&] { return DataChunksSoFar(path_)["00dc"].count >= framesBeforeKill; },
                                           30s))
            << "the take's frames on disk";
        const uint64_t onDisk = DataChunksSoFar(path_)["00dc"].count;
        take.Kill();

        const uint64_t fileSize = std::filesystem::file_size(path_);
        EXPECT_LT(uint64_t(RiffSize(path_)) + 8, fileSize) << "the room grown ahead is not counted";
        const std::map<std::string, std::string> probed = ProbeStream(path_, "v", true);
        const int64_t frames = std::atoll(probed.count("nb_read_frames") ? probed.at("nb_read_frames").c_str() : "0");
        EXPECT_GE(frames, 1) << "a file that plays";
        EXPECT_GE(frames + 2 * kFps, int64_t(onDisk)) << "up to about two seconds before the kill";
        const double seconds = std::atof(probed.count("duration") ? probed.at("duration").c_str() : "0");
        EXPECT_GT(seconds, 0) << "the header's length";
        EXPECT_GE((seconds + 2) * kFps, double(onDisk)) << "the header's length";
        std::string errors;
        EXPECT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -i '" + path_ + "' -f null - 2>&1", &errors), 0);
        EXPECT_EQ(errors, "");
    }
    Record(300);
    CheckFile(path_);
    EXPECT_EQ(FolderListing(folder_.path()), (std::set<std::string>{"clip.avi", "run.ini"}));
}

// The hidden files a killed take leaves beside its file (its reserve; its own file while an
// earlier one kept the name, also still empty) are removed by the next take into the folder,
// but for one a live take holds; files of the user's stay however alike their names and
// contents: not hidden, another ending, a hidden name of a side file with a reserve's filler
// or a movie, a link (and what it points at).
TEST_F(RecordingTest, ATakeRemovesTheHiddenFilesOfKilledTakesButNoFileOfTheUsers) {
    const std::string reserveFiller(780000, 'R');
    const std::set<std::string> leftBehind = {
        SideFileOfAKilledTake(path_, TakeSideFile::Kind::Reserve),
        SideFileOfAKilledTake(folder_.file("old.avi"), TakeSideFile::Kind::Take),
        SideFileOfAKilledTake(folder_.file("old.avi"), TakeSideFile::Kind::Take,
                              std::string("RIFF\0\0\0\0AVI LIST", 16) + std::string(8192, '\0')),
    };
    ASSERT_EQ(leftBehind.size(), 3u);
    ASSERT_EQ(leftBehind.count(""), 0u);
    const std::map<std::string, std::string> users = {
        {"clip.avi.reserve-Ab12Cd", reserveFiller},
        {".clip.avi.reserve-Ab12C", reserveFiller},
        {".clip.avi.reserve-notes1", "my notes"},
        {".clip.avi.reserve-Bg12Bg", reserveFiller},
        {".clip.avi.take-Mv12Mv", std::string("RIFF\0\0\0\0AVI LIST", 16) + "a movie of mine"},
    };
    for (const auto& [name, contents] : users) testsupport::WriteFile(folder_.file(name), contents);
    const std::string target = folder_.file("target");
    testsupport::WriteFile(target, reserveFiller);
    std::filesystem::create_symlink(target, folder_.file(".link.avi.reserve-Lk12Lk"));
    // A live take's reserve.
    TakeSideFile held;
    ASSERT_EQ(held.Make(folder_.file("held.avi"), TakeSideFile::Kind::Reserve), 0);
    std::set<std::string> expected = FolderListing(folder_.path());
    for (const std::string& name : leftBehind) expected.erase(name);
    expected.insert("clip.avi");

    Record(300);
    EXPECT_EQ(FolderListing(folder_.path()), expected);
    for (const auto& [name, contents] : users)
        EXPECT_TRUE(testsupport::ReadFile(folder_.file(name)) == contents) << name << " as it was";
    EXPECT_TRUE(testsupport::ReadFile(target) == reserveFiller) << "what the link points at";
}

// The take's file, or its folder, removed while it records: the take ends on its own with the
// reason, and says the file is not whole.
TEST_F(RecordingTest, ATakeWhoseFolderIsRemovedEndsOnItsOwnSayingWhy) {
    const std::string folder = folder_.file("takes");
    std::filesystem::create_directories(folder);
    settings_.AVIFileName = folder + "/clip.avi";
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine_.picturesWritten() > 0;
        },
        30s))
        << "the first frame written";
    std::filesystem::remove_all(folder);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine_.recordState() == 0 && !engine_.finishing();
        },
        30s))
        << "the take to end on its own";
    ASSERT_FALSE(host_.finished.empty());
    ASSERT_TRUE(host_.finished.back().has_value()) << "the stop says the take is not whole";
    EXPECT_NE(host_.finished.back()->text.find("removed"), std::string::npos) << host_.finished.back()->text;
    EXPECT_TRUE(host_.statusLines.empty()) << "no result line counts frames of a file that is gone";
}

// A playback rate other than the capture rate is the rate the file plays at.
TEST_F(RecordingTest, TheFilePlaysAtThePlaybackRate) {
    settings_.FPSPlay = 300;
    Record(300);
    CheckFile(path_);
    EXPECT_EQ(ProbeStream(path_, "v")["r_frame_rate"], "300/1");
}

TEST_F(RecordingTest, AnUnknownCompressorFailsTheStartAndKeepsAnExistingFile) {
    testsupport::WriteFile(path_, "an earlier recording");
    settings_.Compressor = int32_t(Code("MRLE"));  // no encoder here
    EXPECT_EQ(engine_.StartRecording(1), 0);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, "Couldn't open video compressor");
    EXPECT_EQ(testsupport::ReadFile(path_), "an earlier recording");
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{"clip.avi"});
    EXPECT_EQ(engine_.recordState(), 0);
}

TEST_F(RecordingTest, AStartThatFailsAfterTheCompressorOpenedLeavesTheNextStartWorking) {
    settings_.Compressor = int32_t(Code("MJPG"));
    settings_.AVIFileName = folder_.file("missing/clip.avi");  // the reserve file cannot be made
    EXPECT_EQ(engine_.StartRecording(1), 0);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].stringId, 117);
    // The folder the user gave, and why it cannot be written.
    EXPECT_EQ(host_.messages[0].arguments,
              (std::vector<std::string>{folder_.file("missing"), "No such file or directory"}));
    settings_.AVIFileName = path_;
    Record(500);
    CheckFile(path_);
    EXPECT_GT(engine_.framesWritten(), 0);
}

// The reserve cannot be written in full (the disk fills): the start fails, and the part of the
// reserve that was written goes with it.
TEST_F(RecordingTest, AReserveThatCannotBeWrittenLeavesNoFileBehind) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    const int started = engine_.StartRecording(1);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(started, 0);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].stringId, 117) << "the reserve's message";
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{}) << "no reserve file is left";
    EXPECT_EQ(engine_.recordState(), 0);
}

TEST_F(RecordingTest, ARecordingWithoutFramesLeavesNoFile) {
    Record(300, 2);
    EXPECT_EQ(engine_.framesWritten(), 0);
    EXPECT_FALSE(std::ifstream(path_).good());
    EXPECT_EQ(FolderListing(folder_.path()), std::set<std::string>{});
    EXPECT_TRUE(host_.statusLines.empty());
}

TEST_F(RecordingTest, StartsOutsideWhatCanBeRecordedAreRefused) {
    const std::vector<std::function<void(RecorderSettings&)>> cases = {
        [](RecorderSettings& s) { s.FPS = 0; },
        [](RecorderSettings& s) { s.FPSPlay = -1; },
        [](RecorderSettings& s) { s.StartX = 5000; },
        [](RecorderSettings& s) { s.Width = 4000; },
    };
    for (const auto& change : cases) {
        RecorderSettings settings;
        settings.AVIFileName = path_;
        settings.Compressor = int32_t(Code("DIB "));
        settings.RecSound = 0;
        change(settings);
        RecordingHost host;
        CaptureEngine engine(settings, host, "");
        EXPECT_EQ(engine.StartRecording(1), 0);
        EXPECT_EQ(host.messages.size(), 1u);
        EXPECT_FALSE(std::ifstream(path_).good());
    }
}

// A stop in the background returns at once and the writer finishes the file while the event
// loop runs: no take starts meanwhile, and idle is reported once the file is whole. An end that
// cannot wait any longer cuts it short (the writer held back here for a minute): the file is
// whole with what was written, and the take reports what was left out.
TEST_F(RecordingTest, AStopInTheBackgroundReportsIdleOnceTheFileIsWhole) {
    const std::string hold = folder_.file("hold");
    engine_.HoldFinishingWhileFileExists(hold);
    for (const bool cutShort : {false, true}) {
        testsupport::WriteFile(hold, "");
        host_.messages.clear();
        ASSERT_EQ(engine_.StartRecording(1), 1);
        RunEventsFor(500);
        engine_.StopRecordingInBackground();
        EXPECT_TRUE(engine_.finishing());
        EXPECT_EQ(host_.states.back(), 1) << "idle before the file is whole";
        EXPECT_EQ(engine_.StartRecording(1), 0) << "a take started before the last one's file was whole";
        if (cutShort) engine_.CutFinishingShort();
        else std::filesystem::remove(hold);
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] {
                RunEventsFor(10);
                return !engine_.finishing();
            },
            30s))
            << "the file finished" << (cutShort ? ", cut short" : "");
        EXPECT_EQ(host_.states.back(), 0);
        CheckFile(path_);
        ASSERT_EQ(host_.messages.size(), cutShort ? 1u : 0u);
        if (cutShort) {
            EXPECT_NE(host_.messages[0].text.find("left out"), std::string::npos) << host_.messages[0].text;
        }
    }
}

TEST_F(RecordingTest, AFinalizeThatThrowsIsReportedAsAFailure) {
    settings_.Width = 16;
    settings_.Height = 16;
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(500);
    // From now on the file cannot grow: the frames wait in the writer's buffer, and writing
    // them out at the end fails.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    engine_.StopRecording();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(host_.statusLines.empty()) << "no success line";
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_NE(host_.messages[0].text.find("File write failure"), std::string::npos) << host_.messages[0].text;
}

// While paused, each single frame adds one frame and no more, however the capture timer's ticks
// fall around it (a tick that saw the single frame's moment of recording kept a second frame).
TEST_F(RecordingTest, EachSingleFrameAddsExactlyOneFrameWhilePaused) {
    settings_.FPS = 500;  // the timer's paused ticks follow each other closely
    settings_.ShowRect = 0;
    ASSERT_EQ(engine_.StartRecording(2), 1);
    constexpr int kSingles = 150;
    for (int i = 0; i < kSingles; ++i) {
        engine_.RecordSingleFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(1500 + i % 7 * 500));
    }
    engine_.StopRecording();
    CheckFile(path_);
    EXPECT_EQ(VideoChunks(path_).size(), size_t(kSingles));
}

TEST_F(RecordingTest, ClicksAreTakenByEachDrainer) {
    settings_.RecSound = 1;
    settings_.SoundDevID = 999;
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    ASSERT_EQ(engine_.StartRecording(1), 1);
    for (unsigned code : {capture::kLButtonDown, capture::kLButtonUp, capture::kRButtonDown}) engine_.QueueMouseClick(code);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the timer thread captures, takes none
    EXPECT_EQ(engine_.pendingClicks(), 3u);
    engine_.OnMouseClick();  // takes all
    EXPECT_EQ(engine_.pendingClicks(), 0u);
    engine_.StopRecording();
    // A single frame on the user-interface thread takes one.
    ASSERT_EQ(engine_.StartRecording(2), 1);
    for (int i = 0; i < 3; ++i) engine_.QueueMouseClick(capture::kLButtonDown);
    engine_.RecordSingleFrame();
    EXPECT_EQ(engine_.pendingClicks(), 2u);
    engine_.StopRecording();
}

// A name that holds anything but a file is not replaced by the recording: the start is
// refused with the reason, and what is there stays.
TEST_F(RecordingTest, OnlyAFileOrANewNameTakesARecording) {
    const std::string empty = folder_.file("empty.avi"), full = folder_.file("full.avi"),
                      fifo = folder_.file("fifo.avi");
    std::filesystem::create_directory(empty);
    std::filesystem::create_directory(full);
    testsupport::WriteFile(full + "/kept.txt", "kept");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::set<std::string> before = FolderListing(folder_.path());
    const std::pair<std::string, const char*> cases[] = {
        {empty, ": it is a folder, not a file."}, {full, ": it is a folder, not a file."}, {fifo, ": it is a named pipe, not a file."}};
    for (const auto& [target, reason] : cases) {
        host_ = RecordingHost();
        settings_.AVIFileName = target;
        EXPECT_EQ(engine_.StartRecording(1), 0) << target;
        ASSERT_EQ(host_.messages.size(), 1u) << target;
        EXPECT_EQ(host_.messages[0].text, "The recording cannot be written to " + target + reason);
        EXPECT_EQ(engine_.recordState(), 0);
    }
    EXPECT_TRUE(std::filesystem::is_directory(empty));
    EXPECT_TRUE(std::filesystem::is_regular_file(full + "/kept.txt"));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(FolderListing(folder_.path()), before) << "no reserve file is left";
    // A plain file of the name is replaced, as ever.
    testsupport::WriteFile(path_, "an earlier recording");
    settings_.AVIFileName = path_;
    Record(300);
    CheckFile(path_);
}

// The disk fills while the sound is written: the message gives the writer's reason, as it
// does when a frame cannot be written.
TEST_F(RecordingTest, AFullDiskWhileWritingTheSoundSaysWhy) {
    settings_.RecSound = 1;
    settings_.SoundDevID = 999;  // no device: the single frames' silence is the stream
    settings_.SoundChannels = 2;
    settings_.SoundSampRate = 22050;
    settings_.SoundSampSize = 16;
    settings_.FPSPlay = 0.1;  // ten seconds of silence (882 000 bytes) for each single frame
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    ASSERT_EQ(engine_.StartRecording(2), 1);
    constexpr int kSingles = 24;  // 21 MB of silence, past what the file has grown ahead (16 MiB at most)
    for (int i = 1; i <= kSingles; ++i) {
        engine_.RecordSingleFrame();  // each once the one before is written, so none is dropped
        ASSERT_TRUE(testsupport::WaitUntil([&] { return engine_.picturesWritten() == i; }, 10s))
            << "single frame " << i << " written";
    }
    // From now on the file cannot grow: the silence, written at the stop, does not fit.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = std::filesystem::file_size(path_);
    setrlimit(RLIMIT_FSIZE, &limited);
    engine_.StopRecording();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    const auto sound = std::find_if(host_.messages.begin(), host_.messages.end(),
                                    [](const HostText& text) { return text.stringId == 171; });
    ASSERT_NE(sound, host_.messages.end()) << "the sound's failure is shown";
    EXPECT_EQ(sound->note, "AVI file error 2: the file could not be grown: File too large");
}
