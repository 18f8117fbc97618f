// An 8-second recording of a moving full-HD picture as a user makes it: zorvex2 with its
// default compressor and sound, on an X server of that size with a player showing a moving
// test picture, a sound server playing a tone, and the recording stopped by a second start.
// The file is then read by ffprobe, the RIFF walker and a full ffmpeg decode.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/recorder/capture/BackgroundProgram.h"
#include "tests/recorder/capture/NullSinkServer.h"
#include "tests/recorder/capture/RecordingChecks.h"
#include "tests/recorder/shell/ZorvexProcess.h"

namespace {

using namespace std::chrono_literals;
using testsupport::RunCommand;

constexpr int kRate = 30;
constexpr double kSeconds = 8;

TEST(EndToEndLongRecording, DefaultCompressorAtFullHdWithSoundKeepsTimeAndCountsEveryFrame) {
    testsupport::TempFolder folder;
    // The test's own X server, 1920 x 1080, with the player's moving picture over all of it.
    const std::string displayFile = folder.file("display");
    BackgroundProgram server({"sh", "-c",
                              "exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>'" + displayFile + "'"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(displayFile).find('\n') != std::string::npos; },
                                       10s, 50ms));
    testsupport::ScopedEnv display("DISPLAY", ":" + std::to_string(std::stoi(testsupport::ReadFile(displayFile))));
    testsupport::ScopedEnv noSound("SDL_AUDIODRIVER", "dummy");
    BackgroundProgram player({"ffplay", "-loglevel", "quiet", "-an", "-noborder", "-left", "0", "-top", "0", "-x",
                              "1920", "-y", "1080", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30"});
    const NullSinkServer soundServer("long_test");
    ASSERT_TRUE(soundServer.ready()) << "the test's PulseAudio";
    ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=30 -ar 22050 -ac 2 '" +
                         folder.file("tone.wav") + "'"),
              0);
    BackgroundProgram tone({"paplay", "--latency-msec=20", folder.file("tone.wav")});
    ASSERT_TRUE(soundServer.WaitUntilOnePlayerPlays(10s)) << "the sink to play the tone";
    ASSERT_TRUE(testsupport::WaitUntil(
        [] { return RunCommand("xdotool search --onlyvisible --class ffplay >/dev/null") == 0; }, 30s, 100ms))
        << "the player's picture on the screen";

    const std::string path = folder.file("long.avi");
    ZorvexProcess recorder({"-x0", "-y0", "-w1920", "-h1080", "-f" + std::to_string(kRate), "-a", path, "-i-", "-s+",
                            "-rec"});
    // A loaded machine takes a while to start the program.
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(2, 30s)) << recorder.ErrorOutput();
    const auto started = std::chrono::steady_clock::now();
    // Meanwhile the recorder answers on the bus at once, however long a frame takes.
    std::this_thread::sleep_until(started + 4s);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(RunCommand("gdbus call --session --timeout 5 --dest Zorvex2.Application --object-path /Control "
                         "--method Zorvex2.Control.Captions >/dev/null"),
              0);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_LT(answered - asked, 1s);
    const auto getstatAsked = std::chrono::steady_clock::now();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-getstat"}, 10s), 2);
    const auto getstatTook = std::chrono::steady_clock::now() - getstatAsked;
    std::this_thread::sleep_until(started + std::chrono::milliseconds(int(kSeconds * 1000)));
    // -stop returns once the take is whole in its file (the ring's last frames compressed, the
    // index written): the file is read at once, as a script's next line would.
    const auto stopAsked = std::chrono::steady_clock::now();
    EXPECT_EQ(ZorvexProcess::RunToEnd({"-stop"}, 90s), 0);
    const auto stopped = std::chrono::steady_clock::now();
    CheckFile(path);
    ASSERT_TRUE(ZorvexProcess::WaitForStatus(1, 10s)) << recorder.ErrorOutput();

    // The result line counts what the file holds.
    std::smatch result;
    const std::string errors = recorder.ErrorOutput();
    ASSERT_TRUE(std::regex_search(errors, result, std::regex("Frames written: (\\d+), dropped: (\\d+)"))) << errors;
    const int written = std::stoi(result[1]), dropped = std::stoi(result[2]);
    EXPECT_EQ(ProbeStream(path, "v")["codec_name"], "msvideo1");
    EXPECT_EQ(std::stoi(ProbeStream(path, "v")["nb_frames"]), written + dropped);
    // The video covers the recording, drops included (from when the recording was seen to
    // run until -stop returned), and the sound lasts as long.
    const double video = double(written + dropped) / kRate;
    EXPECT_GE(video, kSeconds - 0.1);
    EXPECT_LE(video, std::chrono::duration<double>(stopped - started).count() + 0.3);
    const WalkedAvi walked = WalkAvi(path);
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    const double sampleRate = std::stod(ProbeStream(path, "a")["sample_rate"]);
    EXPECT_NEAR(double(walked.streamLengths[1]) / sampleRate, video, 0.2);
    const double sound = double(walked.streamLengths[1]) / sampleRate;
    RecordProperty("frames_written", written);
    RecordProperty("frames_dropped", dropped);
    RecordProperty("video_s", std::to_string(video));
    RecordProperty("sound_s", std::to_string(sound));
    auto ms = [](auto duration) { return int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()); };
    RecordProperty("stop_ms", ms(stopped - stopAsked));
    RecordProperty("getstat_ms", ms(getstatTook));
    RecordProperty("bus_answer_ms", ms(answered - asked));
    std::string decodeErrors;
    EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &decodeErrors), 0);
    EXPECT_EQ(decodeErrors, "");

    EXPECT_EQ(ZorvexProcess::RunToEnd({"-newwin", "-exit"}, 10s), 0);
    EXPECT_EQ(recorder.Wait(10s), 0);
}

}  // namespace
