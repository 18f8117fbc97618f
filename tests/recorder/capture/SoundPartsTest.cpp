// The sound side without a device: the accepted formats, reading click-sound files (and
// refusing malformed ones), mixing clicks into blocks, which codes start them, and a device
// that fails while capturing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "recorder/capture/CWave.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/capture/ClickSound.h"
#include "recorder/capture/WaveFile.h"
#include "tests/common/TestSupport.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(id[i]));
}

// A WAVE file: "fmt " of `formatSize` bytes (PCM, mono, `bits`), then "data".
std::vector<uint8_t> Wave(int bits, const std::vector<uint8_t>& data, uint32_t formatSize = 16, uint16_t tag = 1) {
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    PutId(body, "fmt ");
    Put32(body, formatSize);
    std::vector<uint8_t> format(std::max<uint32_t>(formatSize, 16), 0xEE);
    const uint16_t fields[] = {tag, 1};
    std::memcpy(format.data(), fields, 4);
    const uint32_t rate = 22050, bytesPerSecond = 22050 * bits / 8;
    std::memcpy(format.data() + 4, &rate, 4);
    std::memcpy(format.data() + 8, &bytesPerSecond, 4);
    const uint16_t align = uint16_t(bits / 8), bitsField = uint16_t(bits);
    std::memcpy(format.data() + 12, &align, 2);
    std::memcpy(format.data() + 14, &bitsField, 2);
    body.insert(body.end(), format.begin(), format.begin() + formatSize);
    PutId(body, "data");
    Put32(body, uint32_t(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> Samples16(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

}  // namespace

TEST(CWaveTest, SetFormatTakesOnlyTheListedRatesAndSizes) {
    CWave wave;
    EXPECT_TRUE(wave.SetFormat(-1, 2, 22050, 16));
    EXPECT_EQ(wave.format().nBlockAlign, 4);
    EXPECT_EQ(wave.format().nAvgBytesPerSec, 88200u);
    for (auto [rate, bits] : {std::pair{48000, 16}, {22050, 24}, {22050, 12}, {0, 8}})
        EXPECT_FALSE(wave.SetFormat(3, 1, rate, bits)) << rate << " " << bits;
    EXPECT_EQ(wave.format().nSamplesPerSec, 22050u);  // the old format stays
    EXPECT_EQ(wave.deviceId(), -1);
    EXPECT_TRUE(wave.SetFormat(0, 1, 8000, 8));
    EXPECT_EQ(wave.format().nBlockAlign, 1);
}

TEST(WaveFileTest, ReadsPcmAndRefusesMalformedFiles) {
    const std::vector<uint8_t> data = Samples16({1, -2, 3});
    std::optional<WaveData> good = ParseWaveFile(Wave(16, data));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->bytes, data);
    EXPECT_EQ(good->format.wBitsPerSample, 16);
    // A longer "fmt " is read only as far as the record goes.
    std::optional<WaveData> longFormat = ParseWaveFile(Wave(16, data, 40));
    ASSERT_TRUE(longFormat);
    EXPECT_EQ(longFormat->format.cbSize, 0xEEEE);
    EXPECT_EQ(longFormat->bytes, data);

    std::vector<uint8_t> truncated = Wave(16, data);
    truncated.resize(truncated.size() - 2);  // "data" claims more than the file holds
    std::vector<uint8_t> hugeChunk = Wave(16, data);
    hugeChunk[16] = 0xFF, hugeChunk[17] = 0xFF, hugeChunk[18] = 0xFF, hugeChunk[19] = 0x7F;  // "fmt " size
    std::vector<uint8_t> notRiff = Wave(16, data);
    notRiff[0] = 'X';
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"short fmt", Wave(16, data, 12)}, {"not PCM", Wave(16, data, 16, 3)}, {"truncated data", truncated},
        {"chunk past the file", hugeChunk}, {"not RIFF", notRiff},   {"empty", {}},
    };
    for (const auto& [name, file] : bad) EXPECT_FALSE(ParseWaveFile(file)) << name;
    EXPECT_FALSE(LoadWaveFile("/nonexistent/click.wav"));
    // A named pipe as a click sound kept the recording's start waiting for a writer for good.
    testsupport::TempFolder folder;
    const std::string pipe = folder.file("16-22050d.wav");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    bool loaded = true;
    EXPECT_TRUE(testsupport::ReturnsPromptly([&] { loaded = LoadWaveFile(pipe).has_value(); }, {pipe}));
    EXPECT_FALSE(loaded);
}

TEST(ClickSoundTest, MixesWithSaturation) {
    ClickSound sound;
    sound.data = Samples16({30000, -30000, 100});
    sound.length = 3;
    sound.position = 0;
    std::vector<uint8_t> block = Samples16({10000, -10000, 5, 7});
    int64_t offset = 0;
    MixClickSound(block.data(), 4, 16, sound, offset);
    EXPECT_EQ(block, Samples16({32767, -32768, 105, 7}));
    EXPECT_EQ(sound.position, -1);  // ended inside the block
    EXPECT_EQ(offset, 3 + 10 * 3);

    ClickSound eight;
    eight.data = {200, 20, 128};
    eight.length = 3;
    eight.position = 0;
    std::vector<uint8_t> bytes = {200, 30};
    offset = 0;
    MixClickSound(bytes.data(), 2, 8, eight, offset);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 0}));
    EXPECT_EQ(eight.position, 2);  // goes on in the next block
    EXPECT_EQ(offset, 0);
}

TEST(ClickSoundTest, UpClickWaitsForTheNextBlockWhenTheDownClickEndsInside) {
    ClickSounds clicks;
    clicks.down.data = Samples16({100, 100});
    clicks.down.length = 2;
    clicks.up.data = Samples16({1, 1});
    clicks.up.length = 2;
    clicks.Track(capture::kLButtonDown);
    clicks.Track(capture::kRButtonUp);
    clicks.Track(0x200);  // a move starts nothing
    std::vector<uint8_t> block = Samples16({0, 0, 0, 0});
    clicks.Mix(block.data(), 4);
    EXPECT_EQ(block, Samples16({100, 100, 0, 0}));
    EXPECT_EQ(clicks.up.position, 0);
    std::vector<uint8_t> next = Samples16({0, 0, 0});
    clicks.Mix(next.data(), 3);
    EXPECT_EQ(next, Samples16({1, 1, 0}));
}

// A timed click starts at its own sample frame (whole frames of two channels here, two frames
// a millisecond), waits while it lies past the block, and starts at the block's start when
// its time lies before the block (the block came late).
TEST(ClickSoundTest, ATimedClickStartsAtItsSampleFrame) {
    ClickSounds clicks;
    clicks.down.data = Samples16({9, 9});
    clicks.down.length = 2;
    const BlockTime first{1000, 2.0, 2}, second{1002, 2.0, 2};  // 8 values, 4 frames each
    clicks.Track(capture::kLButtonDown, 1003);
    std::vector<uint8_t> block = Samples16({0, 0, 0, 0, 0, 0, 0, 0});
    clicks.Mix(block.data(), 8, &first);
    EXPECT_EQ(block, Samples16({0, 0, 0, 0, 0, 0, 0, 0}));  // frame 6 lies in the next block
    std::vector<uint8_t> next = Samples16({0, 0, 0, 0, 0, 0, 0, 0});
    clicks.Mix(next.data(), 8, &second);
    EXPECT_EQ(next, Samples16({0, 0, 0, 0, 9, 9, 0, 0}));

    clicks.Track(capture::kLButtonDown, 990);
    std::vector<uint8_t> late = Samples16({0, 0, 0, 0});
    clicks.Mix(late.data(), 4, &second);
    EXPECT_EQ(late, Samples16({9, 9, 0, 0}));
}

TEST(ClickSoundTest, LoadsTheRecordingsFormatScaledAndRefusesOtherBits) {
    testsupport::TempFolder folder;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& file) {
        testsupport::WriteFile(folder.file(name), std::string(file.begin(), file.end()));
    };
    write(ClickSoundFileName(16, 22050, true), Wave(16, Samples16({1000, -1000})));
    write(ClickSoundFileName(16, 22050, false), Wave(8, {200, 100}));  // 8-bit data for a 16-bit recording
    ClickSounds clicks;
    clicks.Load(folder.path(), 16, 22050, 50);
    EXPECT_EQ(clicks.down.data, Samples16({500, -499}));  // (int)(0.5 × s + 0.5)
    EXPECT_EQ(clicks.down.length, 2);
    EXPECT_FALSE(clicks.up.loaded());
    clicks.Load(folder.path(), 16, 22050, 1);  // below 2: no click sounds
    EXPECT_FALSE(clicks.down.loaded());
    EXPECT_EQ(ClickSoundFileName(8, 11025, false), "8-11025u.wav");
}

// A sound device that fails while capturing, played through the wait and read calls on ALSA's
// "null" capture device (real for everything else: preparing, starting, recovering).
class FailingSoundDeviceTest : public testing::Test {
protected:
    struct Collector : CWaveNotifyObj {
        void OnWaveBlock(std::unique_ptr<CWaveBlock>) override { ++blocks; }
        std::atomic<int> blocks{0};
    };

    void SetUp() override {
        const std::vector<CaptureDeviceInfo> devices = CWaveInDevice::CaptureDevices();
        for (size_t index = 0; index < devices.size(); ++index)
            if (devices[index].name == "null") nullDevice_ = int(index);
        if (nullDevice_ < 0) GTEST_SKIP() << "ALSA lists no null device";
    }

    // Captures with `calls` until `awaited` holds of the blocks delivered so far (failing the
    // test, named by `what`, when it does not come), then stops; the blocks delivered. The
    // device is held as a recording holds it: one whose thread a slow stop gives up is kept
    // for good, never destroyed under that thread, and the calls hold what they use. The
    // receiver may go once the stop returned.
    int Capture(CWave& wave, PcmWaitRead calls, const std::string& what,
                const std::function<bool(int blocks)>& awaited) {
        EXPECT_TRUE(wave.SetFormat(nullDevice_, 1, 11025, 8));
        wave.SetWaitRead(std::move(calls));
        Collector collector;
        EXPECT_TRUE(wave.StartInput(441, &collector));
        EXPECT_TRUE(testsupport::WaitUntil([&] { return awaited(collector.blocks); }, std::chrono::seconds(10)))
            << "waited for " << what;
        wave.Stop();
        return collector.blocks;
    }

    int nullDevice_ = -1;
};

// A paced stand-in for reading: a period's worth of frames every 10 ms.
long PacedRead(_snd_pcm*, void*, unsigned long frames) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return long(frames);
}

TEST_F(FailingSoundDeviceTest, AnOverrunIsRecoveredAndCapturingGoesOn) {
    auto waits = std::make_shared<std::atomic<int>>(0);
    CWave wave;
    const int blocks = Capture(wave, {[waits](_snd_pcm*, int) { return ++*waits == 3 ? -EPIPE : 1; }, PacedRead},
                               "more than 10 blocks after the overrun", [](int blocks) { return blocks > 10; });
    EXPECT_GT(blocks, 10);
    EXPECT_GE(*waits, 3) << "the overrun was not played";
    EXPECT_EQ(wave.device()->failure(), "");
}

TEST_F(FailingSoundDeviceTest, AFailureThatCannotBeRecoveredEndsCapturingWithoutSpinning) {
    struct Case {
        const char* what;
        std::function<int(std::atomic<int>&)> wait;  // given the calls so far
        std::function<long(std::atomic<int>&)> read;
        int mostCalls;
    } cases[] = {
        {"an unplugged device", [](std::atomic<int>& calls) { return ++calls > 3 ? -ENODEV : 1; },
         [](std::atomic<int>&) { return 441L; }, 4},
        {"overruns on every wait", [](std::atomic<int>& calls) { return ++calls, -EPIPE; },
         [](std::atomic<int>&) { return 441L; }, 6},
        {"nothing to read ever", [](std::atomic<int>& calls) { return ++calls, 1; },
         [](std::atomic<int>&) { return long(-EAGAIN); }, 6},
    };
    for (const Case& c : cases) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        CWave wave;
        // The device gives up at its last call; a spinning one makes thousands meanwhile.
        Capture(wave,
                {[calls, wait = c.wait](_snd_pcm*, int) { return wait(*calls); },
                 [calls, read = c.read](_snd_pcm*, void*, unsigned long) { return read(*calls); }},
                std::string("the calls up to giving up on ") + c.what, [&](int) { return *calls >= c.mostCalls; });
        EXPECT_LE(*calls, c.mostCalls) << c.what;
        EXPECT_NE(wave.device()->failure(), "") << c.what;
    }
}

// The capture thread is still handing a block over when the stop's five seconds pass (held in
// the receiver here; in a device's library alike, the moment it comes unstuck): the stop gives
// the thread up, and no block is in the receiver or reaches it once the stop has returned.
TEST_F(FailingSoundDeviceTest, NoBlockReachesTheReceiverOnceAStopThatGaveUpReturned) {
    struct Receiver : CWaveNotifyObj {
        void OnWaveBlock(std::unique_ptr<CWaveBlock>) override {
            if (stopReturned) ++late;
            inside = true;
            testsupport::WaitUntil([this] { return released.load(); }, std::chrono::seconds(60));
            inside = false;
        }
        std::atomic<bool> inside{false}, released{false}, stopReturned{false};
        std::atomic<int> late{0};
    };
    // Both stay for the program's life: a thread given up may still run in the device. They
    // are kept where the leak checker of a sanitizer build finds them, as the recorder keeps
    // the devices it gave up.
    static auto* keptForGood = new std::vector<const void*>;  // never destroyed
    auto* receiver = new Receiver;
    auto* device = new CWaveInDevice;
    keptForGood->push_back(receiver);
    keptForGood->push_back(device);
    device->SetWaitRead({[](_snd_pcm*, int) { return 1; }, PacedRead});
    ASSERT_TRUE(device->Start(nullDevice_, avi::PcmFormat(1, 11025, 8), 441, receiver));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return receiver->inside.load(); }, std::chrono::seconds(10)))
        << "a block in the receiver";
    std::atomic<bool> insideAtReturn{false};
    std::thread stopping([&] {
        EXPECT_FALSE(device->Stop()) << "the thread is given up";
        insideAtReturn = receiver->inside.load();
        receiver->stopReturned = true;
    });
    // Past the stop's own limit (five seconds, not stretched), the delivery under way still
    // holds it.
    const auto limitPassed = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (!receiver->stopReturned && std::chrono::steady_clock::now() < limitPassed)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    receiver->released = true;
    stopping.join();
    EXPECT_FALSE(insideAtReturn) << "the stop returned while a block was in the receiver";
    // The thread, let go, reads on up to the stop and would hand over what it holds before it
    // ends.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return device->captureThreadEnded(); }, std::chrono::seconds(10)))
        << "the end of the capture thread the stop gave up";
    EXPECT_EQ(receiver->late, 0) << "blocks handed over after the stop returned";
}

// A sound server played through the device's calls, at 11025 sample frames a second: it takes
// frames from `streamMs` after it was made on (before that when negative: it hands over some
// of what it took before) and hands them over in fragments of `fragmentMs`, each a fragment's
// time after its first frame was taken. Its calls hold it: a device thread given up may call
// them after the test is done with it.
class FakeSoundServer : public std::enable_shared_from_this<FakeSoundServer> {
public:
    FakeSoundServer(int streamMs, int fragmentMs) : streamMs_(streamMs), fragmentMs_(fragmentMs) {}

    double Ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - made_).count();
    }
    // The frames it took from `fromMs` to `untilMs`.
    int64_t TakenBetween(double fromMs, double untilMs) const {
        return int64_t(std::max(0.0, untilMs - std::max(fromMs, double(streamMs_))) * kFramesPerMs);
    }
    PcmWaitRead Calls() {
        return {[self = shared_from_this()](_snd_pcm*, int timeoutMs) {
                    const double until = self->Ms() + timeoutMs;
                    while (self->Avail() < kPeriod) {
                        if (self->Ms() >= until) return 0;
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    return 1;
                },
                [self = shared_from_this()](_snd_pcm*, void*, unsigned long frames) {
                    const long read = std::min(long(frames), self->Avail());
                    self->read_ += read;
                    return read > 0 ? read : long(-EAGAIN);
                },
                [self = shared_from_this()](_snd_pcm*) { return self->Avail(); }};
    }

    static constexpr double kFramesPerMs = 11.025;
    static constexpr long kPeriod = 441;

private:
    long Avail() const {
        const double fragments = std::floor((Ms() - streamMs_) / fragmentMs_);
        return fragments < 1 ? 0 : long(fragments * fragmentMs_ * kFramesPerMs) - read_;
    }

    const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    const int streamMs_, fragmentMs_;
    std::atomic<long> read_{0};
};

using SoundServerDeviceTest = FailingSoundDeviceTest;

// A 200 ms take: the device delivers the frames taken from its start to its stop, short by at
// most the fragment its first read places late (and a busy machine's moment), never those taken
// after the stop, however late the stream starts; it waits at most a second for them.
TEST_F(SoundServerDeviceTest, TheFramesDeliveredAreThoseTakenFromTheStartToTheStop) {
    struct Case {
        const char* what;
        int streamMs, fragmentMs;
    } cases[] = {
        {"frames as they are taken", 0, 10},
        {"a server's fragments", 0, 185},
        {"what a server took before the start", -300, 100},
        {"a stream that starts after the stop", 400, 100},
        {"a stream that never comes", 60000, 100},
    };
    struct Counter : CWaveNotifyObj {
        void OnWaveBlock(std::unique_ptr<CWaveBlock> block) override { frames += int64_t(block->data.size()); }
        std::atomic<int64_t> frames{0};
    };
    for (const Case& c : cases) {
        const auto server = std::make_shared<FakeSoundServer>(c.streamMs, c.fragmentMs);
        // Held as a recording holds it (a device whose thread the stop gives up is kept).
        CWave wave;
        ASSERT_TRUE(wave.SetFormat(nullDevice_, 1, 11025, 8));
        wave.SetWaitRead(server->Calls());
        Counter counter;
        // The start's moment lies somewhere in Start (after the device is opened, which takes
        // a while on a busy machine): the frames are bounded by what was taken from either end.
        const double startCalledMs = server->Ms();
        ASSERT_TRUE(wave.StartInput(FakeSoundServer::kPeriod, &counter));
        const double startReturnedMs = server->Ms();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double stopMs = server->Ms();
        wave.Stop();
        const double stopTookMs = server->Ms() - stopMs;
        const double slackMs = 15;
        EXPECT_LE(counter.frames,
                  server->TakenBetween(startCalledMs, stopMs) + int64_t(slackMs * FakeSoundServer::kFramesPerMs))
            << c.what;
        EXPECT_GE(counter.frames, server->TakenBetween(startReturnedMs, stopMs) -
                                      int64_t((c.fragmentMs + 4 * slackMs) * FakeSoundServer::kFramesPerMs))
            << c.what;
        EXPECT_LT(stopTookMs, 3000) << c.what;
        EXPECT_EQ(wave.device()->failure(), "") << c.what;
    }
}
