// The desktop-to-camera road end to end, in CPU seconds: the benchmark starts its own X
// server (Xvfb, 1920 x 1080, 24 bits) on which a client repaints a full-screen changing
// picture 25 times a second, then
//   BM_DesktopToCamera/pelzora/W/H  `pelzora --silent` with layer 0 showing the entire
//       desktop (refresh 40 ms) and `pelzora-vcam --output` writing 250 frames of W x H;
//   BM_DesktopToCamera/gst/W/H      gst-launch-1.0 reading the screen with ximagesrc, scaling
//       and converting to YUY2 of W x H, 250 buffers into fakesink.
// Each side's CPU seconds (user + system of its processes, from wait4) are the counter
// cpu_s. The pelzora row runs the gst side too, untimed, right before each of its own runs,
// and gives its ratio against those (gst_cpu_s), so a machine whose load changes during the
// benchmark weighs on both alike. It also checks that the frames written show the client's
// picture.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Process.h"
#include "bench/common/Sandbox.h"
#include "tests/common/Recording.h"
#include "tests/common/TestSupport.h"

namespace {

using benchcommon::Process;
using benchcommon::Sandbox;
using testsupport::Recording;
using testsupport::Rgb8;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kFrames = 250;
constexpr auto kRepaintPeriod = 40ms;
constexpr auto kRunTimeout = std::chrono::seconds(120);
// Runs last seconds: their ends are looked for rarely.
constexpr auto kRunPoll = 10ms;

// The client's picture: coloured quarters, the bottom-right one grey of a level that changes
// with every repaint, and a white bar sweeping across a band through the middle.
constexpr Rgb8 kTopLeft{220, 40, 40}, kTopRight{40, 200, 40}, kBottomLeft{40, 40, 220};
constexpr int kGreyLow = 96, kGreyHigh = 160;
constexpr int kBarWidth = 96;

// An X server of the benchmark's own, named in DISPLAY while the object lives.
class XServer {
public:
    explicit XServer(const std::string& folder)
        : output_(folder + "/xvfb.out"),
          server_({"Xvfb", "-displayfd", "1", "-screen", "0",
                   std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"},
                  output_) {
        int number = -1;
        testsupport::WaitUntil([&] { return (number = DisplayNumber()) >= 0; }, 20s, 10ms);
        if (number < 0) return;
        display_.emplace("DISPLAY", ":" + std::to_string(number));
    }
    bool Running() const { return display_.has_value(); }

private:
    // -displayfd writes the number it chose on a line of its own.
    int DisplayNumber() const {
        const std::string text = testsupport::ReadFile(output_);
        int number = -1;
        for (size_t line = 0; line < text.size();) {
            const size_t end = text.find('\n', line);
            if (end == std::string::npos) break;
            const std::string field = text.substr(line, end - line);
            if (!field.empty() && field.find_first_not_of("0123456789") == std::string::npos) number = std::stoi(field);
            line = end + 1;
        }
        return number;
    }

    std::string output_;
    Process server_;
    std::optional<testsupport::ScopedEnv> display_;
};

// The client: a full-screen window repainted every 40 ms on a thread of its own.
class Painter {
public:
    Painter() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        thread_ = std::jthread([display](std::stop_token stop) { Paint(display, stop); });
    }
    bool Running() const { return thread_.joinable(); }

private:
    static unsigned long Pixel(Rgb8 c) { return (unsigned long)(c.r << 16 | c.g << 8 | c.b); }

    static void Paint(Display* display, std::stop_token stop) {
        const Window root = DefaultRootWindow(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display, root, 0, 0, kScreenWidth, kScreenHeight, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, window);
        GC gc = XCreateGC(display, window, 0, nullptr);
        const int halfWidth = kScreenWidth / 2, halfHeight = kScreenHeight / 2;
        auto fill = [&](unsigned long pixel, int x, int y, int width, int height) {
            XSetForeground(display, gc, pixel);
            XFillRectangle(display, window, gc, x, y, unsigned(width), unsigned(height));
        };
        auto next = std::chrono::steady_clock::now();
        for (int repaint = 0; !stop.stop_requested(); ++repaint) {
            const int grey = kGreyLow + repaint * 4 % (kGreyHigh - kGreyLow);
            fill(Pixel(kTopLeft), 0, 0, halfWidth, halfHeight);
            fill(Pixel(kTopRight), halfWidth, 0, halfWidth, halfHeight);
            fill(Pixel(kBottomLeft), 0, halfHeight, halfWidth, halfHeight);
            fill(Pixel({grey, grey, grey}), halfWidth, halfHeight, halfWidth, halfHeight);
            fill(0xFFFFFF, repaint * 24 % (kScreenWidth - kBarWidth), halfHeight - 60, kBarWidth, 120);
            XSync(display, False);
            next += kRepaintPeriod;
            std::this_thread::sleep_until(next);
        }
        XFreeGC(display, gc);
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    std::jthread thread_;
};

// Whether decoded frame `frame` shows the client's picture at the centres of its quarters.
bool ShowsThePicture(const Recording& recording, int frame) {
    constexpr int kTolerance = 16;
    const int w = recording.width, h = recording.height;
    if (recording.Distance(frame, w / 4, h / 4, kTopLeft) > kTolerance ||
        recording.Distance(frame, w * 3 / 4, h / 4, kTopRight) > kTolerance ||
        recording.Distance(frame, w / 4, h * 3 / 4, kBottomLeft) > kTolerance)
        return false;
    const Rgb8 grey = recording.Pixel(frame, w * 3 / 4, h * 3 / 4);
    return std::abs(grey.r - grey.g) <= kTolerance && std::abs(grey.b - grey.g) <= kTolerance &&
           grey.g >= kGreyLow - kTolerance && grey.g <= kGreyHigh + kTolerance;
}

// "" when the recording holds kFrames of the size and, from the first frame that shows the
// client's picture (within the first two seconds) on, every frame looked at shows it.
std::string CheckRecording(const std::string& path, int width, int height) {
    constexpr int kEvery = 10;
    constexpr int kFirstPictureBy = 50;
    const Recording recording(path, kEvery);
    if (recording.width != width || recording.height != height || recording.frames != kFrames)
        return "the camera wrote " + std::to_string(recording.frames) + " frames of " +
               std::to_string(recording.width) + "x" + std::to_string(recording.height);
    int first = -1;
    for (int frame = 0; frame < recording.Decoded(); ++frame) {
        const bool shows = ShowsThePicture(recording, frame);
        if (first < 0 && shows) first = frame;
        if (first >= 0 && !shows) return "frame " + std::to_string(frame * kEvery) + " lost the client's picture";
    }
    if (first < 0 || first * kEvery > kFirstPictureBy) return "the client's picture came late or never";
    return "";
}

void WriteDesktopProfile(const Sandbox& sandbox) {
    const std::string folder = sandbox.DataFolder() + "/Pelzora/Settings/Layer0";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder + "/Profile.xml",
                           "<Profile version=\"1\"><Layer><VideoSrcType val=\"1\" /><DesktopCaptureMode val=\"0\" />"
                           "<DesktopUpdateInterval val=\"40\" /></Layer></Profile>");
}

// One run of our side; false with `error` set when it failed.
bool RunPelzora(const Sandbox& sandbox, int width, int height, double& pelzoraSeconds, double& vcamSeconds,
                std::string& error) {
    const std::string log = sandbox.StateFolder() + "/Pelzora/error.log";
    std::filesystem::remove(log);
    Process pelzora({benchcommon::BuildProgram("pelzora"), "--silent"}, sandbox.Root() + "/pelzora.out");
    const bool ready = testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(log).find("Entering the message loop.") != std::string::npos; }, 60s);
    if (!ready) {
        error = "pelzora did not start";
        return false;
    }
    const std::string file = sandbox.Root() + "/camera.y4m";
    Process vcam({benchcommon::BuildProgram("pelzora-vcam"), "--output", file, "--frames", std::to_string(kFrames), "--size",
                  std::to_string(width) + "x" + std::to_string(height), "--channel", sandbox.Channel()},
                 sandbox.Root() + "/vcam.out");
    if (vcam.Wait(kRunTimeout, kRunPoll) != 0) {
        error = "pelzora-vcam failed";
        return false;
    }
    pelzora.Signal(SIGTERM);
    if (pelzora.Wait(kRunTimeout, kRunPoll) != 0) {
        error = "pelzora did not end with 0";
        return false;
    }
    pelzoraSeconds = pelzora.CpuSeconds();
    vcamSeconds = vcam.CpuSeconds();
    error = CheckRecording(file, width, height);
    std::filesystem::remove(file);
    return error.empty();
}

bool RunGst(int width, int height, double& seconds) {
    const std::string caps = "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) +
                             ",format=YUY2";
    Process launch({"gst-launch-1.0", "ximagesrc", "use-damage=false", "num-buffers=" + std::to_string(kFrames), "!",
                    "videoscale", "!", "videoconvert", "!", caps, "!", "fakesink"});
    if (launch.Wait(kRunTimeout, kRunPoll) != 0) return false;
    seconds = launch.CpuSeconds();
    return true;
}

enum class Side { kPelzora, kGst };

void BM_DesktopToCamera(benchmark::State& state, Side side) {
    const int width = int(state.range(0)), height = int(state.range(1));
    Sandbox sandbox("e2e-bench");
    XServer server(sandbox.Root());
    if (!server.Running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Painter painter;
    if (!painter.Running()) {
        state.SkipWithError("cannot open the benchmark's display");
        return;
    }
    WriteDesktopProfile(sandbox);
    double total = 0, pelzoraTotal = 0, vcamTotal = 0, gstTotal = 0;
    for (auto _ : state) {
        if (side == Side::kPelzora) state.PauseTiming();
        double gstSeconds = 0;
        if (!RunGst(width, height, gstSeconds)) {
            state.SkipWithError("gst-launch-1.0 failed");
            return;
        }
        gstTotal += gstSeconds;
        if (side == Side::kGst) {
            total += gstSeconds;
            continue;
        }
        state.ResumeTiming();
        double pelzoraSeconds = 0, vcamSeconds = 0;
        std::string error;
        if (!RunPelzora(sandbox, width, height, pelzoraSeconds, vcamSeconds, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        pelzoraTotal += pelzoraSeconds;
        vcamTotal += vcamSeconds;
        total += pelzoraSeconds + vcamSeconds;
    }
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["cpu_s"] = total / runs;
    if (side == Side::kGst) return;
    state.counters["pelzora_cpu_s"] = pelzoraTotal / runs;
    state.counters["vcam_cpu_s"] = vcamTotal / runs;
    state.counters["gst_cpu_s"] = gstTotal / runs;
    state.counters["ratio_to_gst"] = total / gstTotal;
}

}  // namespace

// One run takes about ten seconds (the pelzora row's twenty, with its gst run).
BENCHMARK_CAPTURE(BM_DesktopToCamera, gst, Side::kGst)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DesktopToCamera, pelzora, Side::kPelzora)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
