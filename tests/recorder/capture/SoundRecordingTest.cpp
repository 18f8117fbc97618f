// Recording sound: the test runs its own PulseAudio (a null sink whose monitor is the
// default source, which ALSA's pulse plugin serves as "default") and plays a 440 Hz tone
// into it while the engine records.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "recorder/avi/SampleFileIO.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/capture/CaptureEngine.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/BackgroundProgram.h"
#include "tests/recorder/capture/FlashingWindow.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/capture/RecordingHost.h"

using namespace std::chrono_literals;

namespace {

// When each beep of a stereo 16-bit sound starts, in seconds of the file: a loud sample after
// a fifth of a second of quiet.
std::vector<double> BeepOnsets(const std::vector<uint8_t>& audio, int rate) {
    std::vector<double> onsets;
    int64_t lastLoud = -rate;
    for (size_t frame = 0; frame < audio.size() / 4; ++frame) {
        int16_t left;
        std::memcpy(&left, audio.data() + frame * 4, 2);
        if (std::abs(left) < 8000) continue;
        if (int64_t(frame) - lastLoud > rate / 5) onsets.push_back(double(frame) / rate);
        lastLoud = int64_t(frame);
    }
    return onsets;
}

// A beep or a flash that says which it is.
struct Numbered {
    double time;  // seconds of the file
    int number;
};

// The numbered beeps of a stereo 16-bit sound: the n-th beep's tone is kBeepBase + n kBeepStep
// Hz, measured by the sign changes of the left channel while it stays loud (at least 20 ms of
// it; a beep cut shorter by a pause is left out).
constexpr double kBeepBase = 600, kBeepStep = 150;
std::vector<Numbered> NumberedBeeps(const std::vector<uint8_t>& audio, int rate) {
    std::vector<Numbered> beeps;
    const size_t frames = audio.size() / 4;
    auto left = [&](size_t frame) {
        int16_t value;
        std::memcpy(&value, audio.data() + frame * 4, 2);
        return value;
    };
    for (const double onset : BeepOnsets(audio, rate)) {
        const size_t from = size_t(onset * rate + 0.5), until = std::min(frames, from + size_t(rate) * 7 / 100);
        size_t last = from;
        for (size_t frame = from; frame < until; ++frame)
            if (std::abs(left(frame)) >= 8000) last = frame;
        if (last - from < size_t(rate) / 50) continue;
        int changes = 0;
        for (size_t frame = from + 1; frame <= last; ++frame) changes += (left(frame) >= 0) != (left(frame - 1) >= 0);
        const double hertz = changes * double(rate) / (2.0 * double(last - from));
        const int number = int(std::lround((hertz - kBeepBase) / kBeepStep));
        if (std::abs(hertz - (kBeepBase + number * kBeepStep)) < kBeepStep / 4) beeps.push_back({onset, number});
    }
    return beeps;
}

// When the middle of an uncompressed 32-bit video of a numbered flashing window changes, in
// seconds of the file, and the flash's number its green byte gives; a dropped frame shows the
// frame before it.
std::vector<Numbered> NumberedFlashes(const std::string& path, int width, int height, double fps) {
    std::vector<Numbered> flashes;
    const size_t middle = (size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4;
    int shown = -1;
    const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
    for (size_t index = 0; index < chunks.size(); ++index) {
        if (chunks[index].size() <= middle + 1) continue;
        const int green = chunks[index][middle + 1];
        if (shown >= 0 && green != shown) flashes.push_back({double(index) / fps, (green + 4) / 8});
        shown = green;
    }
    return flashes;
}

// A file system of `bytes` (tmpfs) at `path`, in a mount namespace of the calling thread's
// own, so nothing of it shows outside this process; a full disk that the reserve's removal
// makes room on, as a file-size limit does not. Not mounted without the rights to.
class SmallDisk {
public:
    SmallDisk(std::string path, size_t bytes) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool mounted_ = false;
};

// The calling thread, and every thread it starts, shares one processor with `loops` threads
// that spin, while the object lives: a busy core that the recorder's threads get a little of.
class BusyCore {
public:
    explicit BusyCore(int loops) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof(one), &one);
        for (int loop = 0; loop < loops; ++loop)
            spinners_.emplace_back([this] {
                while (!stop_) {
                }
            });
    }
    ~BusyCore() {
        stop_ = true;
        spinners_.clear();
        sched_setaffinity(0, sizeof(saved_), &saved_);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    cpu_set_t saved_{};
    std::atomic<bool> stop_{false};
    std::vector<std::jthread> spinners_;
};

}  // namespace

class SoundRecordingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ready_) << "the test's PulseAudio did not start";
        settings_.Width = 160;
        settings_.Height = 120;
        settings_.IncFilename = 0;
        settings_.AVIFileName = folder_->file("sound.avi");
        settings_.Compressor = 0x47504A4D;  // "MJPG"
        settings_.RecSound = 1;
        settings_.SoundDevID = -1;
        settings_.SoundChannels = 2;
        settings_.SoundSampRate = 22050;
        settings_.SoundSampSize = 16;
        ASSERT_TRUE(engine_.PrepareSoundFormat());
        // A latency that does not run dry on a busy machine (the sink would fill the gaps with
        // silence).
        player_ = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"paplay", "--latency-msec=200", folder_->file("tone.wav")});
        ASSERT_TRUE(server_->WaitUntilOnePlayerPlays(10s)) << "the sink to play the tone";
    }

    // ALSA's null device as the sound device; false when ALSA lists none.
    bool SelectTheNullDevice() {
        const std::vector<CaptureDeviceInfo> devices = CWaveInDevice::CaptureDevices();
        const auto null = std::find_if(devices.begin(), devices.end(), [](auto& d) { return d.name == "null"; });
        if (null == devices.end()) return false;
        settings_.SoundDevID = int(null - devices.begin());
        return true;
    }

    // Whether the take has written sound within 10 s, events running meanwhile.
    bool SoundWritten() {
        return testsupport::WaitUntil(
            [&] {
                RunEventsFor(10);
                return engine_.audioSamplesWritten() > 0;
            },
            10s);
    }

    // Whether the take has ended on its own (its file finished) within `limit`, events running
    // meanwhile.
    bool TakeEnded(std::chrono::seconds limit) {
        return testsupport::WaitUntil(
            [&] {
                RunEventsFor(10);
                return engine_.recordState() == 0 && !engine_.finishing();
            },
            limit);
    }

    // Stops the take and says how many seconds the stop took.
    double TimedStop() {
        const auto stopping = std::chrono::steady_clock::now();
        engine_.StopRecording();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count();
    }

    // The take's one status line holds `words`.
    void ExpectStatusNoteHolds(const std::string& words) {
        ASSERT_EQ(host_.statusLines.size(), 1u);
        EXPECT_NE(host_.statusLines[0].note.find(words), std::string::npos) << host_.statusLines[0].note;
    }

    // The device delivers a period every 20 ms and is unplugged after five; `waits` counts
    // its waits.
    void LoseTheDeviceAfterFivePeriods(std::atomic<int>& waits) {
        engine_.wave().SetWaitRead({[&waits](_snd_pcm*, int) { return ++waits > 5 ? -ENODEV : 1; },
                                    [](_snd_pcm*, void*, unsigned long frames) {
                                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                        return long(frames);
                                    }});
    }

    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder;
        server_ = new NullSinkServer("recorder_test");
        ready_ = server_->ready() &&
                 testsupport::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=30 -ar 22050 -ac 2 '" +
                                         folder_->file("tone.wav") + "'") == 0;
    }
    static void TearDownTestSuite() {
        delete server_;
        delete folder_;
    }

    static testsupport::TempFolder* folder_;
    static NullSinkServer* server_;
    static bool ready_;
    RecorderSettings settings_;
    RecordingHost host_;
    CaptureEngine engine_{settings_, host_, testsupport::BuildDir() + "/data"};
    std::unique_ptr<BackgroundProgram> player_;
};

// The sound of a take that a full disk ended goes as far as its picture, within two frames
// (ten a second): the blocks still queued when the disk filled, and those the stop took from
// the device, are in the file as far as the picture reaches, and ffmpeg decodes all of it.
void ExpectTheSoundCoversThePicture(const std::string& path) {
    CheckFile(path);
    const WalkedAvi walked = WalkAvi(path);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    const double videoSeconds = double(VideoChunks(path).size()) / 10;
    EXPECT_GE(videoSeconds, 1.0);
    const double soundSeconds = double(walked.streamLengths[1]) / 22050;
    EXPECT_NEAR(soundSeconds, videoSeconds, 0.2) << "the sound against the picture";
    const std::vector<uint8_t> decoded = FfmpegOutput("-i '" + path + "' -map 0:a -f s16le -");
    EXPECT_EQ(decoded.size(), size_t(walked.streamLengths[1]) * 4) << "the sound ffmpeg decodes";
}

testsupport::TempFolder* SoundRecordingTest::folder_ = nullptr;
NullSinkServer* SoundRecordingTest::server_ = nullptr;
bool SoundRecordingTest::ready_ = false;

TEST_F(SoundRecordingTest, StereoSoundMatchesTheVideoAndHoldsTheTone) {
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(5000);
    engine_.StopRecording();

    const std::string path = settings_.AVIFileName;
    CheckFile(path);
    const WalkedAvi walked = WalkAvi(path);
    const std::vector<uint8_t> audio = AudioBytes(path);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    EXPECT_EQ(uint64_t(walked.streamLengths[1]) * 4, audio.size()) << "dwLength counts whole sample frames";
    EXPECT_EQ(engine_.audioSamplesWritten(), int64_t(audio.size() / 2));
    const double videoSeconds = double(VideoChunks(path).size()) / 10;
    const double audioSeconds = double(walked.streamLengths[1]) / 22050;
    // The capture starts as the player does: a sink's monitor then counts in its delay the
    // playback the sink holds queued, sound not yet taken, and hands over in fragments; the
    // sound is neither placed early nor cut short at the stop.
    EXPECT_NEAR(audioSeconds, videoSeconds, 0.15);
    auto probed = ProbeStream(path, "a");
    EXPECT_EQ(probed["sample_rate"], "22050");
    EXPECT_EQ(probed["channels"], "2");

    // The tone: 880 sign changes a second in the left channel, well above silence, over the
    // two seconds that end a quarter of a second before the stop (the sound server takes a
    // second or more to deliver; the time before is silence). Counted in twentieths of a
    // second: a player starved on a busy machine leaves the sink silent for a moment, and those
    // blocks are left out, as long as most are loud.
    std::vector<int16_t> samples(audio.size() / 2);
    std::memcpy(samples.data(), audio.data(), samples.size() * 2);
    // Two seconds and a quarter, and the frame before them: a shorter recording (none at all,
    // when no sound came) fails here rather than wrapping the end round below.
    const size_t frames = samples.size() / 2, block = 22050 / 20;
    ASSERT_GE(frames, 22050u * 2 + 22050 / 4 + 1) << "sample frames recorded";
    const size_t end = frames - 22050 / 4;
    int crossings = 0, loud = 0, blocks = 0;
    for (size_t start = end - 22050 * 2; start + block <= end; start += block, ++blocks) {
        int changes = 0;
        double squares = 0;
        for (size_t frame = start; frame < start + block; ++frame) {
            const int16_t left = samples[2 * frame], previous = samples[2 * frame - 2];
            if ((left >= 0) != (previous >= 0)) ++changes;
            squares += double(left) * left;
        }
        if (std::sqrt(squares / double(block)) < 1000) continue;
        ++loud;
        crossings += changes;
    }
    EXPECT_GE(loud, blocks * 3 / 4) << "of " << blocks << " twentieths of a second, the tone in";
    ASSERT_GT(loud, 0);
    EXPECT_NEAR(crossings * 20.0 / loud, 880, 20);
}

TEST_F(SoundRecordingTest, TheStopWritesTheBlocksQueuedWhileTheEventLoopWasBusy) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(1500);
    std::this_thread::sleep_for(1500ms);  // blocks queue up; nothing handles them
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    engine_.StopRecording();
    CheckFile(settings_.AVIFileName);
    const WalkedAvi walked = WalkAvi(settings_.AVIFileName);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    EXPECT_NEAR(double(walked.streamLengths[1]) / 22050, seconds, 0.3);
    EXPECT_EQ(engine_.recordState(), 0);
}

TEST_F(SoundRecordingTest, APauseLeavesOutSoundAndFramesAlike) {
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(1000);
    engine_.SetPaused(true);
    EXPECT_EQ(engine_.recordState(), 2);
    RunEventsFor(1500);
    engine_.SetPaused(false);
    RunEventsFor(1000);
    engine_.StopRecording();
    CheckFile(settings_.AVIFileName);
    const WalkedAvi walked = WalkAvi(settings_.AVIFileName);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    const double videoSeconds = double(VideoChunks(settings_.AVIFileName).size()) / 10;
    EXPECT_NEAR(videoSeconds, 2.0, 0.3);
    EXPECT_NEAR(double(walked.streamLengths[1]) / 22050, videoSeconds, 0.3);
}

// ALSA reads its configuration once, with the sound server running (so "default" is the
// server's): the null device is looked up here, beside the server.
TEST_F(SoundRecordingTest, ASoundDeviceLostMidwayEndsSoundAndTheResultSaysSo) {
    if (!SelectTheNullDevice()) GTEST_SKIP() << "ALSA lists no null device";
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    // Unplugged after a few periods.
    std::atomic<int> waits{0};
    LoseTheDeviceAfterFivePeriods(waits);
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(1000);
    engine_.StopRecording();
    CheckFile(settings_.AVIFileName);
    EXPECT_NE(engine_.soundFailure(), "");
    ASSERT_EQ(host_.statusLines.size(), 1u);
    EXPECT_EQ(host_.statusLines[0].stringId, 120);
    EXPECT_NE(host_.statusLines[0].note.find("Sound capture ended early"), std::string::npos);
    EXPECT_LE(waits, 6);
}

// A device lost early leaves the rest of the take to silence, written at the stop as sound is:
// in chunks of at most a second (22050 stereo 16-bit sample frames), so the file walks whole
// and its sound covers the take.
TEST_F(SoundRecordingTest, ASoundDeviceLostEarlyLeavesTheRestAsSilenceInChunksOfASecond) {
    if (!SelectTheNullDevice()) GTEST_SKIP() << "ALSA lists no null device";
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    std::atomic<int> waits{0};
    LoseTheDeviceAfterFivePeriods(waits);
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return waits > 5; }, 10s)) << "the device to be lost";
    RunEventsFor(3500);
    engine_.StopRecording();
    EXPECT_NE(engine_.soundFailure(), "");

    const std::string path = settings_.AVIFileName;
    CheckFile(path);
    const WalkedAvi walked = WalkAvi(path);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    size_t soundChunks = 0;
    for (const WalkedChunk& chunk : walked.allChunks()) {
        if (chunk.id != "01wb") continue;
        ++soundChunks;
        EXPECT_LE(chunk.size, 22050u * 4) << "a sound chunk at " << chunk.position;
    }
    EXPECT_GE(soundChunks, 3u);
    const double videoSeconds = double(VideoChunks(path).size()) / 10;
    EXPECT_GE(videoSeconds, 3.0);
    EXPECT_NEAR(double(walked.streamLengths[1]) / 22050, videoSeconds, 0.3);
}

// How long a stop waits for the sound thread, at most: the product's promise, not stretched
// by the machine's load. The rest of a short take's stop is stretched.
constexpr auto kSoundStopLimit = 5s;
std::chrono::milliseconds StopLimit() { return kSoundStopLimit + testsupport::Scaled(1s); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A sound server's plugin can hang inside a call once its server is gone: a device whose wait
// never returns still lets the stop end, within its limit, with the take whole in its file and
// the reason said; the next take records sound from a fresh device.
TEST_F(SoundRecordingTest, AStopEndsThoughTheSoundDeviceHangs) {
    if (!SelectTheNullDevice()) GTEST_SKIP() << "ALSA lists no null device";
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    // The hang lasts until the test lets it go, a minute at most, so that a stop that waits
    // for it fails the test rather than hanging it.
    auto hanging = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    engine_.wave().SetWaitRead({[hanging, release](_snd_pcm*, int) {
                                    *hanging = true;
                                    testsupport::WaitUntil([&] { return release->load(); }, 60s);
                                    return 0;
                                },
                                [](_snd_pcm*, void*, unsigned long frames) { return long(frames); }});
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return hanging->load(); }, 10s)) << "the device's wait to hang";
    RunEventsFor(1000);
    const double took = TimedStop();
    const bool stoppedWhileHanging = !release->load();
    *release = true;
    EXPECT_TRUE(stoppedWhileHanging);
    EXPECT_LT(took, std::chrono::duration<double>(StopLimit()).count()) << "seconds the stop took";
    EXPECT_EQ(engine_.soundFailure(), "the sound device stopped answering");
    CheckFile(settings_.AVIFileName);
    ExpectStatusNoteHolds("stopped answering");

    settings_.SoundDevID = -1;
    ASSERT_TRUE(engine_.PrepareSoundFormat());
    ASSERT_EQ(engine_.StartRecording(1), 1);
    RunEventsFor(2000);
    engine_.StopRecording();
    EXPECT_EQ(engine_.soundFailure(), "");
    EXPECT_GT(engine_.audioSamplesWritten(), 0);
}

// The sound server stops answering during a take (SIGSTOP), so its plugin waits for it inside
// ALSA's calls: the stop ends within its limit all the same, with the take whole in its file
// and the sound's end said.
TEST_F(SoundRecordingTest, AStopEndsInTimeThoughTheSoundServerIsFrozen) {
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(SoundWritten()) << "the first sound written";
    server_->Freeze(true);
    RunEventsFor(1000);
    const double took = TimedStop();
    server_->Freeze(false);
    EXPECT_LT(took, std::chrono::duration<double>(StopLimit()).count()) << "seconds the stop took";
    EXPECT_EQ(engine_.soundFailure(), "the sound device stopped answering");
    CheckFile(settings_.AVIFileName);
    ExpectStatusNoteHolds("stopped answering");
}

// How long a start waits for the sound device to open, at most: the product's promise. The
// rest of the start is stretched.
constexpr auto kSoundOpenLimit = 2s;

// A take started while the sound server is frozen: its plugin waits for the server inside the
// open, yet the start returns within its limit and the take records without sound, saying
// why; its stop ends in time with the file whole, and once the server answers again the next
// take records sound.
TEST_F(SoundRecordingTest, ATakeStartedWhileTheSoundServerIsFrozenRecordsWithoutSoundInTime) {
    server_->Freeze(true);
    const auto starting = std::chrono::steady_clock::now();
    const int started = engine_.StartRecording(1);
    const double took = SecondsSince(starting);
    EXPECT_LT(took, std::chrono::duration<double>(kSoundOpenLimit + testsupport::Scaled(1s)).count())
        << "seconds the start took";
    ASSERT_EQ(started, 1);
    EXPECT_EQ(engine_.soundFailure(), "the sound device did not open within 2 s");
    EXPECT_NE(engine_.SoundNote().find("No sound was recorded"), std::string::npos) << engine_.SoundNote();
    RunEventsFor(1000);
    const double stopTook = TimedStop();
    server_->Freeze(false);
    EXPECT_LT(stopTook, std::chrono::duration<double>(StopLimit()).count()) << "seconds the stop took";
    CheckFile(settings_.AVIFileName);
    ExpectStatusNoteHolds("did not open");

    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(SoundWritten()) << "sound from the server that answers again";
    engine_.StopRecording();
    EXPECT_EQ(engine_.soundFailure(), "");
}

// The disk fills during a take with sound (the file may not grow past its size now, and it has
// grown 8 MiB ahead: uncompressed frames fill that in seconds): the take ends on its own with
// the writer's reason, and the file holds the sound written up to then beside its frames.
TEST_F(SoundRecordingTest, AFullDiskKeepsTheSoundWrittenBeforeIt) {
    settings_.Compressor = 0x20424944;  // "DIB ", uncompressed
    settings_.Width = 320;
    settings_.Height = 240;
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(SoundWritten()) << "the first sound written";
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = std::filesystem::file_size(settings_.AVIFileName);
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool ended = TakeEnded(60s);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_TRUE(ended) << "the take to end on the full disk";
    ASSERT_FALSE(host_.messages.empty());
    EXPECT_NE(host_.messages.back().text.find("AVI file error 2"), std::string::npos) << host_.messages.back().text;

    ExpectTheSoundCoversThePicture(settings_.AVIFileName);
}

// A disk that fills (not a size limit: removing the reserve makes room on it), with frames of
// a small area between sound chunks three times their size: a sound chunk is the first the
// disk refuses (on a busy machine the writer may fall behind and a frame be refused first,
// which is the other path to the same end). The take ends with the writer's reason, and the
// file holds the sound to the end of its picture all the same.
TEST_F(SoundRecordingTest, AFullDiskThatRefusesASoundChunkKeepsTheSoundToThePicture) {
    SmallDisk disk(folder_->file("small-disk"), 1200 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own can be mounted (needs root)";
    settings_.Compressor = 0x20424944;  // "DIB ", uncompressed: 4800 bytes a frame
    settings_.Width = 40;
    settings_.Height = 30;
    settings_.AVIFileName = disk.path() + "/sound.avi";
    ASSERT_EQ(engine_.StartRecording(1), 1);
    ASSERT_TRUE(TakeEnded(60s)) << "the take to end on the full disk";
    ASSERT_FALSE(host_.messages.empty());
    const auto& ending = host_.messages.back();
    EXPECT_TRUE(ending.note.find("AVI file error 2") != std::string::npos ||
                ending.text.find("AVI file error 2") != std::string::npos)
        << "the writer's reason, in: " << ending.text << " / " << ending.note;
    EXPECT_EQ(FolderListing(disk.path()), std::set<std::string>{"sound.avi"}) << "the reserve is gone";
    ExpectTheSoundCoversThePicture(settings_.AVIFileName);
}

// The disk fills while the recorder shares one processor with busy loops, so that the writer
// lags behind the capture (frames wait in the ring, drops wait to be written as the next
// frame's, sound blocks come as they are taken): the file's sound and picture end together
// all the same, within a block of sound (4096 sample frames here).
TEST_F(SoundRecordingTest, AFullDiskOnABusyProcessorEndsSoundAndPictureTogether) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        SmallDisk disk(folder_->file("busy-disk" + std::to_string(run)), 1280 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "no file system of our own can be mounted (needs root)";
        host_ = RecordingHost();
        settings_.Compressor = 0;  // the default, which a starved writer compresses slowly
        settings_.Width = 640;
        settings_.Height = 480;
        settings_.AVIFileName = disk.path() + "/sound.avi";
        {
            BusyCore busy(24);
            ASSERT_EQ(engine_.StartRecording(1), 1);
            ASSERT_TRUE(TakeEnded(60s)) << "the take to end on the full disk";
        }
        CheckFile(settings_.AVIFileName);
        const WalkedAvi walked = WalkAvi(settings_.AVIFileName);
        ASSERT_EQ(walked.streamLengths.size(), 2u);
        const double videoSeconds = double(VideoChunks(settings_.AVIFileName).size()) / 10;
        const double soundSeconds = double(walked.streamLengths[1]) / 22050;
        EXPECT_NEAR(soundSeconds, videoSeconds, 4096.0 / 22050)
            << "the sound against the picture; " << engine_.emptyChunksWritten() << " of the frames dropped";
    }
}

// A window flashes and a beep sounds every half second, each flash and beep numbered (the
// flash in its colour, the beep in its tone); the recording is paused three times (a second
// each, between flashes; one single frame taken in a pause, showing what was shown before
// it). Both streams are cut at the same instants, so every beep's offset from its own flash in
// the file stays within a frame of the first part's, whatever a wrong cut would shift it by.
// The server's own latency is the same for all.
TEST_F(SoundRecordingTest, PausesKeepTheSoundInStepWithThePicture) {
    player_.reset();
    const std::string beeps = folder_->file("beeps.wav");
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=exprs='if(gte(t,0.4)*lt("
                                      "mod(t,0.5),0.06),0.6*sin(2*PI*(600+150*floor(t/0.5))*t),0)':s=22050:d=14\" "
                                      "-ac 2 '" +
                                      beeps + "'"),
              0);
    settings_.StartX = 0;
    settings_.StartY = 0;
    settings_.FPS = settings_.FPSPlay = 30;
    settings_.Compressor = 0x20424944;  // "DIB "
    // The sound server plays the beeps from its own sample cache: a player of ours, starved on a
    // busy machine past what it had queued (a second), left the sink playing silence, and every
    // later beep came that much later against its flash (0.15 and 0.84 s at a load of 36).
    ASSERT_EQ(testsupport::RunCommand("pactl upload-sample '" + beeps + "' beeps && pactl play-sample beeps"), 0);
    const auto start = std::chrono::steady_clock::now();
    FlashingWindow flashes(0, 0, settings_.Width, settings_.Height, start + 500ms, 500ms, true);
    ASSERT_TRUE(flashes.shown());
    auto at = [&](double seconds) {
        const auto due = start + std::chrono::microseconds(int64_t(seconds * 1e6));
        RunEventsFor(int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count())));
    };
    at(0.25);
    ASSERT_EQ(engine_.StartRecording(1), 1);
    auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::vector<std::pair<double, double>> pauses;  // from just before each pause to just after its resume
    for (const double pausedAt : {3.25, 5.75, 8.25}) {
        at(pausedAt);
        pauses.emplace_back(now(), 0);
        engine_.SetPaused(true);
        if (pausedAt == 5.75) {
            at(pausedAt + 0.85);
            engine_.OnSingleShot();
        }
        at(pausedAt + 1);
        engine_.SetPaused(false);
        pauses.back().second = now();
    }
    at(10.75);
    engine_.StopRecording();

    const std::string& path = settings_.AVIFileName;
    CheckFile(path);
    const std::vector<Numbered> flashTimes = NumberedFlashes(path, settings_.Width, settings_.Height, 30);
    const std::vector<Numbered> beepTimes = NumberedBeeps(AudioBytes(path), 22050);
    ASSERT_GE(flashTimes.size(), 15u);
    // The sound server starts capturing a second or so late (more on a busy machine): the first
    // part holds a few beeps, and every part is checked below to hold some.
    // A beep's number gives the time it was due (its number of half seconds), a flash's the
    // change it was (when that change was made, below). In each
    // part, each stream's median lag behind those times (a tick that comes late on a busy
    // machine shows a flash a little early), and the sound's lag less the picture's against the
    // first part's. The parts begin where the pauses cut the file; the single frame lies
    // before the third. What shows first after a cut may have come during the pause: left out.
    const double partStarts[] = {0, 3.0, 4.5 + 1.0 / 30, 6.0 + 1.0 / 30};
    struct Part {
        std::vector<double> sound, picture;
    };
    std::vector<Part> parts(4);
    std::string all;
    // A flash is measured from when the window really changed: its thread, starved on a busy
    // machine, changes it late (three flashes within 0.13 s after a stall). One whose change
    // took the server long has no moment to measure from, and one made while the take was
    // paused shows in the single frame or at the resume: left out.
    const std::vector<FlashingWindow::Change> changes = flashes.changes();
    auto shownAt = [&](int number) -> std::optional<double> {
        if (number < 1 || size_t(number) > changes.size()) return std::nullopt;
        const FlashingWindow::Change& change = changes[size_t(number - 1)];
        if (change.done - change.asked > 10ms) return std::nullopt;
        const double shown =
            std::chrono::duration<double>(change.asked + (change.done - change.asked) / 2 - start).count();
        const bool paused = std::any_of(pauses.begin(), pauses.end(), [&](const std::pair<double, double>& pause) {
            return shown > pause.first && shown < pause.second;
        });
        return paused ? std::nullopt : std::optional<double>(shown);
    };
    auto take = [&](const std::vector<Numbered>& events, double margin, bool sound) {
        for (const Numbered& event : events) {
            const size_t part = size_t(std::upper_bound(std::begin(partStarts), std::end(partStarts), event.time) -
                                       std::begin(partStarts)) - 1;
            const bool nearCut = std::any_of(std::begin(partStarts) + 1, std::end(partStarts),
                                             [&](double cut) { return std::abs(event.time - cut) < margin; });
            const std::optional<double> due = sound ? std::optional<double>(0.5 * event.number) : shownAt(event.number);
            all += (sound ? "beep " : "flash ") + std::to_string(event.number) + " at " + std::to_string(event.time) +
                   (due ? ", due " + std::to_string(*due) : ", its moment unknown") + (nearCut ? " (at a cut)\n" : "\n");
            if (!nearCut && due) (sound ? parts[part].sound : parts[part].picture).push_back(event.time - *due);
        }
    };
    take(flashTimes, 1.5 / 30, false);
    take(beepTimes, 0.07, true);
    auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    auto offset = [&](const Part& part) { return median(part.sound) - median(part.picture); };
    ASSERT_FALSE(parts[0].sound.empty()) << all;
    ASSERT_FALSE(parts[0].picture.empty()) << all;
    // The last part lasts under a second: two beeps at most, one of which may lie at its cut.
    for (size_t part = 1; part < parts.size(); ++part) {
        ASSERT_FALSE(parts[part].sound.empty()) << "part " << part << "\n" << all;
        ASSERT_FALSE(parts[part].picture.empty()) << "part " << part << "\n" << all;
        EXPECT_LT(std::abs(offset(parts[part]) - offset(parts[0])), 1.0 / 30 + 0.015)
            << "part " << part << ": the sound lags the picture by " << offset(parts[part]) << " s, in the first by "
            << offset(parts[0]) << " s\n" << all;
    }
}

// Short takes one after another, with a player and from a silent sink (whose monitor starts
// its stream a second or two late, then reports the sink's queued playback as its delay): each
// take's sound ends where its picture ends, within a block of sound (4096 sample frames here),
// whatever the sound server hands over after the stop. Each take starts once the last one's
// capture has left the server, as a user's next take does: the silent sink's monitor then
// starts the stream late. A take that got no tick on a busy machine leaves no file and is not
// counted; one whose timer thread was starved of its last ticks holds them as dropped frames,
// so its picture lasts as long as it ran.
TEST_F(SoundRecordingTest, ShortTakesHoldAsMuchSoundAsPicture) {
    constexpr int kTakes = 30;
    constexpr double kBlockSeconds = 4096.0 / 22050;
    const std::string& path = settings_.AVIFileName;
    for (const bool playing : {true, false}) {
        if (!playing) {
            player_.reset();
            ASSERT_TRUE(server_->WaitUntilNothingPlays(10s)) << "the player's stream to go";
        }
        std::string takes;
        int measured = 0, off = 0;
        for (int take = 0; take < kTakes; ++take) {
            const int milliseconds = 200 + 100 * (take % 3);
            std::remove(path.c_str());
            ASSERT_TRUE(server_->WaitUntilNothingRecords(10s)) << "the last take's capture to go";
            ASSERT_EQ(engine_.StartRecording(1), 1);
            const auto started = std::chrono::steady_clock::now();
            RunEventsFor(milliseconds);
            const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            engine_.StopRecording();
            takes += std::to_string(milliseconds) + " ms: ";
            if (!std::filesystem::exists(path)) {
                takes += "no picture\n";
                continue;
            }
            const WalkedAvi walked = WalkAvi(path);
            ASSERT_EQ(walked.streamLengths.size(), 2u) << "take " << take;
            const double video = double(VideoChunks(path).size()) / 10;
            const double more = double(walked.streamLengths[1]) / 22050 - video;
            takes += std::to_string(video) + " s of picture, " + std::to_string(more) + " s more sound\n";
            ++measured;
            if (std::abs(more) > kBlockSeconds) ++off;
            // Ticks of 0.1 s: the picture holds every one due by the stop.
            EXPECT_GE(video + 0.1, ran) << "take " << take << " ran " << ran << " s";
        }
        const char* const sink = playing ? "with a player" : "from a silent sink";
        EXPECT_EQ(off, 0) << sink << ", of " << kTakes << " takes:\n" << takes;
        EXPECT_GE(measured, kTakes / 2) << sink << ", takes with a picture:\n" << takes;
    }
}

// Every system call of a take with sound fails in turn, once, as a full disk, a quota or a
// failing device makes one fail: the gathered writes of frames and sound, the growing ahead
// (or, in a folder that cannot reserve space, the growing by truncation), the truncation and the
// writes of the finish. Each take then walks whole (but for a failure in the finish's last
// writes, which is told), holds exactly what its counts say, and its sound ends within a block
// (4096 sample frames) of its picture: the sound a failed write lost is not counted as in the
// file.
TEST_F(SoundRecordingTest, ACallThatFailsAnywhereLeavesSoundAndPictureEndingTogether) {
    settings_.Compressor = 0x20424944;  // "DIB ": 4800 bytes a frame, gathered with the sound
    settings_.Width = 40;
    settings_.Height = 30;
    constexpr double kBlockSeconds = 4096.0 / 22050;
    struct Calls {
        std::mutex mutex;
        std::vector<SampleFileIO::Call> made;
        size_t failAt = 0;
        int reason = 0;
        bool preallocates = true;
    } calls;
    SampleFileIO::SetFailureHookForTests([&calls](SampleFileIO::Call call, uint64_t, uint64_t) {
        std::lock_guard lock(calls.mutex);
        calls.made.push_back(call);
        if (call == SampleFileIO::Call::Allocate && !calls.preallocates) return EOPNOTSUPP;
        return calls.made.size() == calls.failAt ? calls.reason : 0;
    });
    struct HookReset {
        ~HookReset() { SampleFileIO::SetFailureHookForTests(nullptr); }
    } hookReset;
    // A take of a second and a half of sound, or until it ends on its own; the calls it made.
    auto take = [&](const std::string& path, size_t failAt, int reason) {
        {
            std::lock_guard lock(calls.mutex);
            calls.made.clear();
            calls.failAt = failAt;
            calls.reason = reason;
        }
        host_ = RecordingHost();
        settings_.AVIFileName = path;
        if (engine_.StartRecording(1) == 1) {
            const bool enough = testsupport::WaitUntil(
                [&] {
                    RunEventsFor(10);
                    return engine_.recordState() == 0 || engine_.audioSamplesWritten() >= 3 * 22050;
                },
                30s);
            EXPECT_TRUE(enough) << "a second and a half of sound, or the take's own end";
            if (engine_.recordState() != 0 && !engine_.finishing()) engine_.StopRecording();
            EXPECT_TRUE(TakeEnded(30s)) << "the take to end";
        }
        std::lock_guard lock(calls.mutex);
        return calls.made;
    };
    for (const bool preallocates : {true, false}) {
        calls.preallocates = preallocates;
        const std::string folder = folder_->file(preallocates ? "fails" : "fails-unreserved");
        std::filesystem::create_directories(folder);
        const std::vector<SampleFileIO::Call> clean = take(folder + "/clean.avi", 0, 0);
        ASSERT_FALSE(clean.empty());
        for (size_t failAt = 1; failAt <= clean.size(); ++failAt) {
            const int reason = failAt % 2 ? EIO : ENOSPC;
            SCOPED_TRACE(std::string(preallocates ? "" : "no preallocation: ") + "call " + std::to_string(failAt) +
                         " of about " + std::to_string(clean.size()) + " fails with " + std::strerror(reason));
            const std::string path = folder + "/failed" + std::to_string(failAt) + ".avi";
            const std::vector<SampleFileIO::Call> made = take(path, failAt, reason);
            if (!std::filesystem::exists(path)) {
                // The take could not begin its file, and said so.
                EXPECT_FALSE(host_.messages.empty());
                continue;
            }
            const auto lastTruncation = std::find(made.rbegin(), made.rend(), SampleFileIO::Call::Truncate);
            const bool inTheLastWrites = failAt <= made.size() && lastTruncation != made.rend() &&
                                         failAt > size_t(made.rend() - lastTruncation);
            if (inTheLastWrites && made[failAt - 1] == SampleFileIO::Call::Write) {
                // The header and sizes could not be written: the file is not whole, and the
                // stop says so.
                EXPECT_TRUE(!host_.finished.empty() && host_.finished.back().has_value());
                continue;
            }
            const WalkedAvi walked = WalkAvi(path);
            EXPECT_TRUE(walked.problems.empty()) << walked.problems.front();
            ASSERT_EQ(walked.streamLengths.size(), 2u);
            const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
            const auto empty = std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return c.empty(); });
            // ffprobe's counts, where the failed write left a picture (it counts none as N/A).
            if (empty < std::ssize(chunks)) CheckFile(path);
            EXPECT_EQ(engine_.picturesWritten(), int64_t(chunks.size()) - empty);
            EXPECT_EQ(engine_.emptyChunksWritten(), empty);
            EXPECT_EQ(AudioBytes(path).size(), size_t(walked.streamLengths[1]) * 4);
            EXPECT_EQ(engine_.audioSamplesWritten(), int64_t(walked.streamLengths[1]) * 2);
            EXPECT_NEAR(double(walked.streamLengths[1]) / 22050, double(chunks.size()) / 10, kBlockSeconds)
                << "the sound against the picture";
        }
    }
}

namespace {

// A capture clock that moves only when the test moves it; the timer's sleep ends once the
// clock passes its deadline, and not at all while the timer is held (a starved timer thread).
class SteppedClock : public CaptureClock {
public:
    int64_t NowMs() override { return now_.load(); }
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override {
        while (!cancel) {
            if (!held_ && now_.load() >= deadlineMs) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void Advance(int64_t ms) { now_ += ms; }
    void HoldTheTimer() { held_ = true; }

private:
    std::atomic<int64_t> now_{1'000'000};
    std::atomic<bool> held_{false};
};

}  // namespace

// The timer is starved of the last ticks before the stop, and the write that stores the take's
// end fails: the picture is carried on with dropped frames to every tick due by the stop, the
// last frame written again for those after it included, and the sound ends with it.
TEST_F(SoundRecordingTest, AStarvedCaptureWhoseEndFailsToBeStoredKeepsEveryTickDueByTheStop) {
    // Small frames and sound, so the take's end goes to the disk in one write.
    settings_.Compressor = 0x20424944;  // "DIB "
    settings_.Width = 16;
    settings_.Height = 16;
    settings_.SoundChannels = 1;
    settings_.SoundSampRate = 11025;
    settings_.SoundSampSize = 8;
    settings_.AVIFileName = folder_->file("starved.avi");
    SteppedClock clock;
    CaptureEngine engine(settings_, host_, testsupport::BuildDir() + "/data", &clock);
    ASSERT_TRUE(engine.PrepareSoundFormat());
    // A device that hands over no sound: the take's sound is the silence up to the stop.
    engine.wave().SetWaitRead({[](_snd_pcm*, int) {
                                   std::this_thread::sleep_for(20ms);
                                   return 0;
                               },
                               [](_snd_pcm*, void*, unsigned long) { return 0L; }});
    // The first write after the stop that holds a second of sound or more fails.
    std::atomic<bool> failTheEnd{false};
    SampleFileIO::SetFailureHookForTests([&](SampleFileIO::Call call, uint64_t, uint64_t length) {
        return call == SampleFileIO::Call::Write && length >= 11025 && failTheEnd.exchange(false) ? ENOSPC : 0;
    });
    struct HookReset {
        ~HookReset() { SampleFileIO::SetFailureHookForTests(nullptr); }
    } hookReset;
    ASSERT_EQ(engine.StartRecording(1), 1);
    for (int64_t tick = 1; tick <= 10; ++tick) {
        clock.Advance(100);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.framesTaken() >= tick; }, 10s)) << "tick " << tick;
    }
    // Five and a half periods pass without a tick.
    clock.HoldTheTimer();
    clock.Advance(550);
    failTheEnd = true;
    engine.StopRecording();
    EXPECT_FALSE(failTheEnd) << "the write of the take's end failed";
    const WalkedAvi walked = WalkAvi(folder_->file("starved.avi"));
    EXPECT_TRUE(walked.problems.empty()) << walked.problems.front();
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    const size_t chunks = VideoChunks(folder_->file("starved.avi")).size();
    EXPECT_EQ(chunks, 15u) << "the ticks due by 1.55 s";
    EXPECT_NEAR(double(walked.streamLengths[1]) / 11025, double(chunks) / 10, 0.001) << "the sound against the picture";
}

// The device hands over its first block late, with nothing before it, so the block's time
// comes out late: the sound placed after it runs ahead of the clock, and what the device
// hands over before the stop reaches past it. The sound is cut at the stop, and it ends with
// the picture.
TEST_F(SoundRecordingTest, SoundPlacedAheadOfTheClockEndsAtTheStopWithThePicture) {
    settings_.Compressor = 0x20424944;  // "DIB "
    settings_.Width = 16;
    settings_.Height = 16;
    settings_.AVIFileName = folder_->file("ahead.avi");
    SteppedClock clock;
    CaptureEngine engine(settings_, host_, testsupport::BuildDir() + "/data", &clock);
    ASSERT_TRUE(engine.PrepareSoundFormat());
    // Eight blocks (1.49 s of sound) as fast as they are read, once the test lets them and a
    // block's time has passed since the device started, so none of the first is left out as
    // taken before it.
    constexpr int kBlocks = 8;
    std::atomic<bool> handOver{false};
    std::atomic<int> reads{0}, waitsAfterTheLast{0};
    std::optional<std::chrono::steady_clock::time_point> firstWait;
    engine.wave().SetWaitRead({[&](_snd_pcm*, int) {
                                   if (!firstWait) firstWait = std::chrono::steady_clock::now();
                                   if (reads == kBlocks) ++waitsAfterTheLast;
                                   if (handOver && reads < kBlocks &&
                                       std::chrono::steady_clock::now() - *firstWait >= 250ms)
                                       return 1;
                                   std::this_thread::sleep_for(2ms);
                                   return 0;
                               },
                               [&](_snd_pcm*, void*, unsigned long frames) {
                                   ++reads;
                                   return long(frames);
                               },
                               [](_snd_pcm*) { return 0L; }});
    ASSERT_EQ(engine.StartRecording(1), 1);
    auto tickTo = [&](int64_t last) {
        for (int64_t tick = engine.framesTaken() + 1; tick <= last; ++tick) {
            clock.Advance(100);
            ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.framesTaken() >= tick; }, 10s)) << "tick " << tick;
        }
    };
    tickTo(6);
    // The first block is handed over at 0.6 s: its sound is placed from 0.41 s on, to 1.9 s.
    handOver = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return waitsAfterTheLast > 0; }, 10s)) << "the blocks handed over";
    tickTo(10);
    engine.StopRecording();
    const WalkedAvi walked = WalkAvi(settings_.AVIFileName);
    EXPECT_TRUE(walked.problems.empty()) << walked.problems.front();
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    const size_t chunks = VideoChunks(settings_.AVIFileName).size();
    EXPECT_EQ(chunks, 10u) << "the ticks due by the stop at 1 s";
    EXPECT_NEAR(double(walked.streamLengths[1]) / 22050, double(chunks) / 10, 0.1) << "the sound against the picture";
    EXPECT_EQ(engine.audioSamplesWritten(), int64_t(walked.streamLengths[1]) * 2);
}

namespace {

// The real capture clock, whose first look from the sound thread comes late: that thread, once
// it has handed over its first block, is not scheduled for a while before the engine reads the
// clock for the block.
class SoundThreadHoldingClock : public CaptureClock {
public:
    int64_t NowMs() override {
        if (std::this_thread::get_id() == soundThread_.load() && !held_.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_.load()));
        return real_.NowMs();
    }
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override {
        return real_.SleepUntil(deadlineMs, cancel);
    }
    // From the sound thread, before it hands over its first block.
    void HoldTheSoundThread(std::chrono::milliseconds hold) {
        holdMs_ = hold.count();
        soundThread_ = std::this_thread::get_id();
    }
    bool held() const { return held_; }

private:
    MonotonicClock real_;
    std::atomic<std::thread::id> soundThread_{};
    std::atomic<int64_t> holdMs_{0};
    std::atomic<bool> held_{false};
};

}  // namespace

// The sound thread is held for longer than the take had run when the device started, between
// handing over its first block and the engine placing it: the sound is placed by when the device
// read it, so its first sample frame lies in the file no later than the device's start, not as
// much later as the thread was held, and the sound ends with the picture.
TEST_F(SoundRecordingTest, ASoundThreadHeldBeforeItsFirstBlockIsPlacedLeavesTheSoundInPlace) {
    settings_.Compressor = 0x20424944;  // "DIB "
    settings_.Width = 16;
    settings_.Height = 16;
    settings_.AVIFileName = folder_->file("held.avi");
    SoundThreadHoldingClock clock;
    CaptureEngine engine(settings_, host_, testsupport::BuildDir() + "/data", &clock);
    ASSERT_TRUE(engine.PrepareSoundFormat());
    // A device that takes sample frames from its first wait on and hands them over as they
    // fall due, each numbered from 1 in its samples. The capture thread's, until the stop.
    std::optional<std::chrono::steady_clock::time_point> firstWait;
    int64_t handedOver = 0;
    auto due = [&] {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - *firstWait).count();
        return int64_t(seconds * 22050) - handedOver;
    };
    const auto beforeStart = std::chrono::steady_clock::now();
    engine.wave().SetWaitRead({[&](_snd_pcm*, int) {
                                   if (!firstWait) firstWait = std::chrono::steady_clock::now();
                                   if (due() >= 220) return 1;
                                   std::this_thread::sleep_for(2ms);
                                   return 0;
                               },
                               [&](_snd_pcm*, void* buffer, unsigned long frames) {
                                   const int64_t count = std::min(int64_t(frames), due());
                                   if (count <= 0) return long(-EAGAIN);
                                   auto* samples = static_cast<int16_t*>(buffer);
                                   for (int64_t frame = 0; frame < count; ++frame)
                                       samples[2 * frame] = samples[2 * frame + 1] =
                                           int16_t(1 + (handedOver + frame) % 30000);
                                   // Longer than the device's start can have been from the take's.
                                   if (handedOver == 0)
                                       clock.HoldTheSoundThread(
                                           300ms + std::chrono::ceil<std::chrono::milliseconds>(*firstWait - beforeStart));
                                   handedOver += count;
                                   return long(count);
                               },
                               [&](_snd_pcm*) { return long(std::max<int64_t>(0, due())); }});
    ASSERT_EQ(engine.StartRecording(1), 1);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            RunEventsFor(10);
            return engine.audioSamplesWritten() > 0;
        },
        10s))
        << "sound written";
    RunEventsFor(500);
    engine.StopRecording();
    EXPECT_TRUE(clock.held()) << "the sound thread held before its first block was placed";

    const std::string& path = settings_.AVIFileName;
    CheckFile(path);
    const std::vector<uint8_t> audio = AudioBytes(path);
    auto left = [&](size_t frame) {
        int16_t value;
        std::memcpy(&value, audio.data() + frame * 4, 2);
        return value;
    };
    size_t first = 0;
    while ((first + 1) * 4 <= audio.size() && left(first) == 0) ++first;
    ASSERT_LE((first + 1) * 4, audio.size()) << "the device's sound in the file";
    // Where the file places the device's first sample frame, from the take's start: the device
    // started after the take, before its first wait.
    const double placedMs = double(int64_t(first) - (left(first) - 1)) * 1000 / 22050;
    const double deviceStartedByMs = std::chrono::duration<double, std::milli>(*firstWait - beforeStart).count();
    EXPECT_GE(placedMs, -1.0);
    EXPECT_LE(placedMs, deviceStartedByMs + 20) << "the sound placed later than it was taken";
    const double videoSeconds = double(VideoChunks(path).size()) / 10;
    EXPECT_NEAR(double(audio.size() / 4) / 22050, videoSeconds, 0.15) << "the sound against the picture";
}
