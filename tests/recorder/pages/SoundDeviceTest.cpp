// The sound page's device items against ALSA with the test's own PulseAudio: the item that
// names the pulse plugin selects the device number the capture engine opens, and what it
// captures is the tone played into the null sink.
#include <QComboBox>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "recorder/capture/CWaveInDevice.h"
#include "recorder/pages/CSoundPage.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/pages/RecordingPageHost.h"

namespace {

using namespace std::chrono_literals;

class Blocks : public CWaveNotifyObj {
public:
    void OnWaveBlock(std::unique_ptr<CWaveBlock> block) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto* samples = reinterpret_cast<const int16_t*>(block->data.data());
        left.insert(left.end(), samples, samples + block->data.size() / 2);
    }
    std::vector<int16_t> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return left;
    }

private:
    std::mutex mutex_;
    std::vector<int16_t> left;  // interleaved stereo
};

}  // namespace

TEST(SoundDevices, ThePulseItemCapturesTheToneOfTheNullSink) {
    testsupport::TempFolder folder;
    const NullSinkServer server("pages_sound");
    ASSERT_TRUE(server.ready()) << "the test's PulseAudio";
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=20 -ar 22050 -ac 2 '" +
                                      folder.file("tone.wav") + "'"),
              0);
    // A latency that does not run dry on a busy machine (the sink would fill the gaps with
    // silence).
    BackgroundProgram player({"paplay", "--latency-msec=200", folder.file("tone.wav")});

    RecorderSettings settings;
    RecordingPageHost host;
    CSoundPage page(settings, host);
    auto* devices = page.findChild<QComboBox*>("1135");
    ASSERT_NE(devices, nullptr);
    const int item = devices->findText("(pulse)", Qt::MatchEndsWith);
    ASSERT_GT(item, 0) << "the pulse plugin is not listed";
    emit devices->activated(item);
    EXPECT_EQ(settings.SoundDevID, item - 1);
    EXPECT_EQ(CWaveInDevice::DeviceName(settings.SoundDevID), "pulse");

    avi::WaveFormatEx format;
    format.wFormatTag = 1;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 22050 * 4;
    Blocks blocks;
    CWaveInDevice device;
    ASSERT_TRUE(device.Start(settings.SoundDevID, format, 4096, &blocks));
    // Two seconds of sound: the last, when the sink has long settled on the player.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return blocks.Take().size() / 2 >= 22050u * 2; }, 60s, 50ms))
        << "two seconds of sound";
    device.Stop();
    const std::vector<int16_t> samples = blocks.Take();
    ASSERT_GE(samples.size() / 2, 22050u);
    // One second from the end, left channel: a 440 Hz tone changes sign 880 times a second.
    // A player held back on a busy machine leaves the sink silent for a moment (zeros, no
    // change of sign), so the rate is taken over the frames that sound.
    int crossings = 0, sounding = 0;
    const size_t frames = samples.size() / 2;
    for (size_t frame = frames - 22050; frame < frames; ++frame) {
        const int16_t now = samples[2 * frame], before = samples[2 * frame - 2];
        if (now == 0 && before == 0) continue;
        ++sounding;
        if ((now >= 0) != (before >= 0)) ++crossings;
    }
    ASSERT_GT(sounding, 22050 / 2) << "half a second of the tone at least";
    EXPECT_NEAR(crossings * 22050.0 / sounding, 880, 20);
}
