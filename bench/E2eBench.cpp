// The roads into the camera end to end, in CPU seconds. The benchmark starts its own X server
// (Xvfb, 1920 x 1080, 24 bits) for the programs, then
//   BM_DesktopToCamera/pelzora/W/H  `pelzora --silent` with layer 0 showing the entire
//       desktop (refresh 40 ms), on which a client repaints a full-screen changing picture 25
//       times a second, and `pelzora-vcam --output /dev/null` taking 250 frames of W x H;
//   BM_DesktopToCamera/gst/W/H      gst-launch-1.0 reading the screen with ximagesrc, scaling
//       and converting to YUY2 of W x H, 250 buffers into fakesink;
//   BM_MovieToCamera/pelzora/W/H    `pelzora --silent` playing a 20 s 1280 x 720 H.264 movie
//       (made by ffmpeg) as layer 0's source, and `pelzora-vcam --output /dev/null` taking 250
//       frames of W x H;
//   BM_MovieToCamera/gst/W/H        gst-launch-1.0 decoding the same movie, converting and
//       scaling to YUY2 of W x H, 250 buffers into fakesink.
// Each side's CPU seconds (user + system of its processes, from wait4) are the counter
// cpu_s. Every side throws its frames away. The pelzora rows run the gst side too, untimed,
// right before each of their own runs, and give their ratio against those (gst_cpu_s), so a
// machine whose load changes during the benchmark weighs on both alike. Before it measures,
// a pelzora row checks in a run of its own, whose camera writes its frames to a file, that
// they show the road's picture.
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

// Whether decoded frame `frame` shows the picture at the centres of its quarters: the
// client's on the desktop, the movie's (the same colours, a grey of that range) in the movie.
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

// Whether the band through the middle (the movie's moving test picture) differs between two
// decoded frames in one point of a hundred or more, looking at every eighth pixel of every
// eighth row: the picture there moves.
bool MiddleBandMoved(const Recording& recording, int before, int after) {
    constexpr int kChange = 32, kStep = 8;
    int looked = 0, changed = 0;
    for (int y = recording.height * 5 / 12; y < recording.height * 7 / 12; y += kStep) {
        for (int x = 0; x < recording.width; x += kStep, ++looked)
            if (recording.Distance(after, x, y, recording.Pixel(before, x, y)) > kChange) ++changed;
    }
    return changed * 100 >= looked;
}

// "" when the recording holds kFrames of the size and, from the first frame that shows the
// picture (within the first two seconds) on, every frame looked at shows it; with
// `mustMove`, the middle of the picture also changes from each frame looked at to the next.
std::string CheckRecording(const std::string& path, int width, int height, bool mustMove) {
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
        if (first >= 0 && !shows) return "frame " + std::to_string(frame * kEvery) + " lost the picture";
        if (first >= 0 && frame > first && mustMove && !MiddleBandMoved(recording, frame - 1, frame))
            return "the picture stood still at frame " + std::to_string(frame * kEvery);
    }
    if (first < 0 || first * kEvery > kFirstPictureBy) return "the picture came late or never";
    return "";
}

void WriteLayerProfile(const Sandbox& sandbox, const std::string& layer) {
    const std::string folder = sandbox.DataFolder() + "/Pelzora/Settings/Layer0";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder + "/Profile.xml", "<Profile version=\"1\"><Layer>" + layer + "</Layer></Profile>");
}

void WriteDesktopProfile(const Sandbox& sandbox) {
    WriteLayerProfile(sandbox, "<VideoSrcType val=\"1\" /><DesktopCaptureMode val=\"0\" />"
                               "<DesktopUpdateInterval val=\"40\" />");
}

// Layer 0 plays its movie playlist, which holds the one movie.
void WriteMovieProfile(const Sandbox& sandbox, const std::string& movie) {
    WriteLayerProfile(sandbox, "<VideoSrcType val=\"3\" />");
    testsupport::WriteFile(sandbox.DataFolder() + "/Pelzora/Settings/Layer0/PlaylistMovies.pst",
                           "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\" "
                           "PlaybackMode=\"Playing\" LoopEnabled=\"1\"><PlayListItems><PlayListItem Type=\"Movie\" "
                           "Name=\"" + movie + "\" Duration=\"0\" /></PlayListItems></PlayList>\n");
}

// The movie: the client's coloured quarters (a grey of the range in the bottom-right one)
// with ffmpeg's moving test picture as a band through the middle, 25 frames a second, its
// colours stored with the matrix it names.
bool MakeMovie(const std::string& path) {
    const std::string quarters =
        "color=c=black:s=1280x720:r=25:d=20,"
        "drawbox=x=0:y=0:w=640:h=360:color=0xDC2828:t=fill,drawbox=x=640:y=0:w=640:h=360:color=0x28C828:t=fill,"
        "drawbox=x=0:y=360:w=640:h=360:color=0x2828DC:t=fill,drawbox=x=640:y=360:w=640:h=360:color=0x808080:t=fill";
    const std::string graph = quarters + "[quarters];testsrc2=s=1280x240:r=25:d=20[band];[quarters][band]overlay=y=240";
    return testsupport::RunCommand("ffmpeg -v error -y -f lavfi -i '" + graph +
                                   "' -c:v libx264 -preset veryfast -pix_fmt yuv420p -colorspace smpte170m -color_primaries smpte170m "
                                   "-color_trc smpte170m -color_range tv '" + path + "'") == 0;
}

// One run of our side, the camera writing to `output`; false with `error` set when it failed.
bool RunPelzora(const Sandbox& sandbox, int width, int height, const std::string& output, double& pelzoraSeconds,
                double& vcamSeconds, std::string& error) {
    const std::string log = sandbox.StateFolder() + "/Pelzora/error.log";
    std::filesystem::remove(log);
    Process pelzora({benchcommon::BuildProgram("pelzora"), "--silent"}, sandbox.Root() + "/pelzora.out");
    const bool ready = testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(log).find("Entering the message loop.") != std::string::npos; }, 60s);
    if (!ready) {
        error = "pelzora did not start";
        return false;
    }
    Process vcam({benchcommon::BuildProgram("pelzora-vcam"), "--output", output, "--frames", std::to_string(kFrames),
                  "--size", std::to_string(width) + "x" + std::to_string(height), "--channel", sandbox.Channel()},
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
    return true;
}

// A run whose frames are kept and looked at; "" when they show the road's picture.
std::string CheckFrames(const Sandbox& sandbox, int width, int height, bool mustMove) {
    const std::string file = sandbox.Root() + "/camera.y4m";
    double pelzoraSeconds = 0, vcamSeconds = 0;
    std::string error;
    if (RunPelzora(sandbox, width, height, file, pelzoraSeconds, vcamSeconds, error))
        error = CheckRecording(file, width, height, mustMove);
    std::filesystem::remove(file);
    return error;
}

bool RunGst(const std::vector<std::string>& arguments, double& seconds) {
    Process launch(arguments);
    if (launch.Wait(kRunTimeout, kRunPoll) != 0) return false;
    seconds = launch.CpuSeconds();
    return true;
}

std::string YuyvCaps(int width, int height) {
    return "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height) + ",format=YUY2";
}

std::vector<std::string> DesktopPeer(int width, int height) {
    return {"gst-launch-1.0", "ximagesrc", "use-damage=false", "num-buffers=" + std::to_string(kFrames), "!",
            "videoscale", "!", "videoconvert", "!", YuyvCaps(width, height), "!", "fakesink"};
}

std::vector<std::string> MoviePeer(const std::string& movie, int width, int height) {
    return {"gst-launch-1.0", "filesrc", "location=" + movie, "!", "decodebin", "!", "videoconvert", "!", "videoscale",
            "!", YuyvCaps(width, height), "!", "fakesink", "num-buffers=" + std::to_string(kFrames)};
}

enum class Side { kPelzora, kGst };

// The measured runs of one road; the pelzora side checks its frames first, at its first
// repetition (`checked` remembers it).
void MeasureRoad(benchmark::State& state, Side side, const Sandbox& sandbox, const std::vector<std::string>& peer,
                 bool mustMove, bool& checked) {
    const int width = int(state.range(0)), height = int(state.range(1));
    // Both sides read GStreamer's plug-in registry as it is: a rescan that some other
    // program's change to it sets off would fall on whichever side starts next.
    const testsupport::ScopedEnv registry("GST_REGISTRY_UPDATE", "no");
    if (side == Side::kPelzora && !checked) {
        const std::string error = CheckFrames(sandbox, width, height, mustMove);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        checked = true;
    }
    double total = 0, pelzoraTotal = 0, vcamTotal = 0, gstTotal = 0;
    for (auto _ : state) {
        if (side == Side::kPelzora) state.PauseTiming();
        double gstSeconds = 0;
        if (!RunGst(peer, gstSeconds)) {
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
        if (!RunPelzora(sandbox, width, height, "/dev/null", pelzoraSeconds, vcamSeconds, error)) {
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

void BM_DesktopToCamera(benchmark::State& state, Side side) {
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
    static bool checked = false;
    MeasureRoad(state, side, sandbox, DesktopPeer(int(state.range(0)), int(state.range(1))), false, checked);
}

void BM_MovieToCamera(benchmark::State& state, Side side) {
    Sandbox sandbox("e2e-bench");
    const std::string movie = sandbox.Root() + "/movie.mp4";
    if (!MakeMovie(movie)) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    XServer server(sandbox.Root());
    if (!server.Running()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    WriteMovieProfile(sandbox, movie);
    static bool checked = false;
    MeasureRoad(state, side, sandbox, MoviePeer(movie, int(state.range(0)), int(state.range(1))), true, checked);
}

}  // namespace

// One run takes about ten seconds (the pelzora rows' twenty, with their gst runs; their
// first repetition also has a checking run).
BENCHMARK_CAPTURE(BM_DesktopToCamera, gst, Side::kGst)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DesktopToCamera, pelzora, Side::kPelzora)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MovieToCamera, gst, Side::kGst)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_MovieToCamera, pelzora, Side::kPelzora)
    ->Args({1280, 720})->UseRealTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond);
