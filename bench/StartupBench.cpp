// The main program's start: `pelzora --silent` with a virtual-camera client waiting, from the
// process start until its first frame is in the channel, and its end (BM_StartToFirstFrame),
// against the smallest GStreamer program run from the command line (BM_GstLaunchOneBuffer):
// both start a process, bring GStreamer up, push one picture and end. Needs an X display and,
// as every desktop session has, a session bus: `xvfb-run -a dbus-run-session -- startup_bench`
// (without a bus, D-Bus starts `dbus-launch` for the display at every start of the program).
// Each run has its own home and channel, so a running copy is not disturbed.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/common/Process.h"
#include "bench/common/Sandbox.h"
#include "pipeline/FileMapping.h"

namespace {

using benchcommon::Process;
using benchcommon::Sandbox;
using Clock = Process::Clock;
constexpr auto kFirstFrameTimeout = std::chrono::seconds(60);
constexpr auto kExitTimeout = std::chrono::seconds(30);

bool FrameInChannel(CFileMapping& channel) {
    MediaSampleDesc desc{};
    if (channel.LockMediaSample(0, desc) != 0) return false;
    channel.UnlockMediaSample(0);
    return true;
}

// One run: a camera client waits (registered afresh, its notice pending), the program starts,
// its first frame arrives, SIGTERM ends it. False when the frame did not come or the exit
// code was not 0.
bool StartUntilFirstFrame(const std::string& program, const std::string& client, CFileMapping& channel,
                          double* firstFrameSeconds = nullptr) {
    channel.NotifyServerAboutClientConnection(false, client, 0, 0);
    channel.NotifyServerAboutClientConnection(true, client, 640, 480);
    const auto started = Clock::now();
    Process pelzora({program, "--silent"});
    const auto deadline = started + kFirstFrameTimeout;
    bool served = false;
    while (pelzora.Started() && !(served = FrameInChannel(channel)) && Clock::now() < deadline)
        std::this_thread::sleep_for(Process::kPollInterval);
    if (firstFrameSeconds) *firstFrameSeconds += std::chrono::duration<double>(Clock::now() - started).count();
    pelzora.Signal(SIGTERM);
    return pelzora.Wait(kExitTimeout) == 0 && served;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY") || !std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("needs an X display and a session bus (xvfb-run -a dbus-run-session -- ...)");
        return;
    }
    Sandbox sandbox("startup-bench");
    const std::string program = benchcommon::BuildProgram("pelzora");
    const std::string client = "Startup bench";
    CFileMapping channel;
    if (channel.Init(false, 0, sandbox.Channel()) != 0) {
        state.SkipWithError("cannot open the channel");
        return;
    }
    // Not timed: the first start makes the settings folder and fills the system's file caches.
    if (!StartUntilFirstFrame(program, client, channel)) {
        state.SkipWithError("no frame reached the channel, or pelzora did not end with 0");
        return;
    }
    double firstFrameSeconds = 0;
    for (auto _ : state) {
        if (!StartUntilFirstFrame(program, client, channel, &firstFrameSeconds)) {
            state.SkipWithError("no frame reached the channel, or pelzora did not end with 0");
            break;
        }
    }
    channel.NotifyServerAboutClientConnection(false, client, 0, 0);
    channel.Destroy();
    state.counters["first_frame_ms"] =
        benchmark::Counter(firstFrameSeconds * 1000.0 / double(std::max<int64_t>(state.iterations(), 1)));
}

void BM_GstLaunchOneBuffer(benchmark::State& state) {
    for (auto _ : state) {
        Process launch({"gst-launch-1.0", "videotestsrc", "num-buffers=1", "!", "fakesink"});
        if (!launch.Started() || launch.Wait(kExitTimeout) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GstLaunchOneBuffer)->UseRealTime()->Unit(benchmark::kMillisecond);
