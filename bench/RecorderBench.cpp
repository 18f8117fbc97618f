// Recording a moving 1920×1080 screen at 30 frames a second for 10 s into MJPEG AVI files:
// the recorder's engine (zorvex2-capture, quality 85, one encoder thread) beside ffmpeg's
// x11grab with the same encoder settings (-q:v 6, yuvj420p, one thread); and the engine with
// its default compressor (MSVC), which is slower than the frames come. The program starts
// its own Xvfb and a client that repaints a moving full-screen picture at 30 Hz; each recording
// is a child process measured with wait4. Counters:
//   cpu_s_per_recorded_s  user + system CPU seconds of the child per second recorded
//   dropped               ours: empty chunks, ffmpeg's: drop_frames + dup_frames of -progress;
//                         each plus the frames missing of 300
//   longest_stall_ms      ours: the longest time the engine's event loop (the window's thread)
//                         could not run while recording
//   stop_ms               ours: how long the stop took (the frames still waiting written)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchCommon.h"

extern char** environ;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 30, kSeconds = 10;
constexpr int kExpectedFrames = kRate * kSeconds;

struct ChildResult {
    bool exited = false;
    int status = -1;
    double cpuSeconds = 0;
};

// Runs a program to its end (argument vector, no shell; its standard output into `output`, or
// away) and takes its CPU time from wait4.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ChildResult result;
    const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return result;
    result.exited = WIFEXITED(status);
    result.status = WEXITSTATUS(status);
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return result;
}

// The benchmark's own X server, with a client repainting a moving picture at 30 Hz.
class MovingScreen {
public:
    MovingScreen() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
        const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (spawned != 0) {
            close(pipeFds[0]);
            return;
        }
        char number[32] = {};
        const ssize_t got = read(pipeFds[0], number, sizeof(number) - 1);
        close(pipeFds[0]);
        if (got <= 0) return;
        display_ = ":" + std::string(number, size_t(std::strcspn(number, "\n")));
        setenv("DISPLAY", display_.c_str(), 1);
        painter_ = std::thread([this] { Paint(); });
    }
    ~MovingScreen() {
        stop_ = true;
        if (painter_.joinable()) painter_.join();
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    void Paint() {
        Display* display = XOpenDisplay(display_.c_str());
        if (!display) return;
        const int screen = DefaultScreen(display);
        const Window root = RootWindow(display, screen);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                                            CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, window);
        // A picture twice the screen's width, so every offset shows a full screen of it.
        const Pixmap picture = XCreatePixmap(display, window, 2 * kWidth, kHeight, 24);
        auto* pixels = static_cast<uint32_t*>(std::malloc(size_t(2 * kWidth) * kHeight * 4));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < 2 * kWidth; ++x)
                pixels[size_t(y) * 2 * kWidth + x] = uint32_t((x * 255 / kWidth) & 0xFF) << 16 |
                                                     uint32_t(y * 255 / kHeight) << 8 | uint32_t((x ^ y) & 0xFF);
        XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels), 2 * kWidth, kHeight, 32, 0);
        GC gc = XCreateGC(display, window, 0, nullptr);
        XPutImage(display, picture, gc, image, 0, 0, 0, 0, 2 * kWidth, kHeight);
        XDestroyImage(image);
        XSync(display, False);
        ready_ = true;
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; !stop_; ++frame) {
            XCopyArea(display, picture, window, gc, (frame * 16) % kWidth, 0, kWidth, kHeight, 0, 0);
            XSync(display, False);
            next += std::chrono::microseconds(1000000 / kRate);
            std::this_thread::sleep_until(next);
        }
        XFreeGC(display, gc);
        XFreePixmap(display, picture);
        XCloseDisplay(display);
    }

    pid_t server_ = -1;
    std::string display_;
    std::thread painter_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
};

MovingScreen& TheScreen() {
    static MovingScreen screen;
    for (int i = 0; i < 200 && !screen.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return screen;
}

std::string Scratch(const std::string& name) {
    std::filesystem::create_directories(PZ_BENCH_SCRATCH_DIR);
    return std::string(PZ_BENCH_SCRATCH_DIR) + "/" + name;
}

uint32_t ReadU32(std::istream& in) {
    uint32_t value = 0;
    in.read(reinterpret_cast<char*>(&value), 4);
    return value;
}

// Video chunks of our AVI ("00dc" entries of "idx1"): all of them, and the empty ones.
std::pair<int, int> CountVideoChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(12);
    int chunks = 0, empty = 0;
    while (in) {
        char id[4];
        if (!in.read(id, 4)) break;
        const uint32_t size = ReadU32(in);
        if (std::memcmp(id, "idx1", 4) != 0) {
            in.seekg(std::streamoff(size + (size & 1)), std::ios::cur);
            continue;
        }
        for (uint32_t entry = 0; entry < size / 16; ++entry) {
            char chunkId[4];
            in.read(chunkId, 4);
            ReadU32(in);
            ReadU32(in);
            const uint32_t chunkSize = ReadU32(in);
            if (std::memcmp(chunkId, "00d", 3) != 0) continue;
            ++chunks;
            if (chunkSize == 0) ++empty;
        }
        break;
    }
    return {chunks, empty};
}

// The last value of `key` in ffmpeg's -progress output.
long LastProgressValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    long value = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) value = std::atol(line.c_str() + key.size() + 1);
    return value;
}

void Report(benchmark::State& state, double cpuSeconds, long dropped) {
    state.counters["cpu_s_per_recorded_s"] = benchmark::Counter(cpuSeconds / kSeconds);
    state.counters["dropped"] = benchmark::Counter(double(dropped));
}

// The value of `key` ("key=value" among words) in the harness's output; -1 when missing.
long HarnessValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string word; in >> word;)
        if (word.rfind(key + "=", 0) == 0) return std::atol(word.c_str() + key.size() + 1);
    return -1;
}

// One recording with zorvex2-capture and the compressor `fourcc` (0: the default, MSVC).
void RecordWithEngine(benchmark::State& state, uint32_t fourcc) {
    if (!TheScreen().ready()) {
        state.SkipWithError("cannot start Xvfb");
        return;
    }
    const std::string video = Scratch("ours.avi"), options = Scratch("ours.ini"), output = Scratch("ours.out");
    std::ofstream(options) << "\"AVIFileName\"  \"" << video << "\"\r\n\"IncFilename\"  0\r\n\"RecSound\"  0\r\n"
                           << "\"Compressor\"  " << fourcc << "\r\n\"Compress\"  85\r\n\"KeyFrames\"  100\r\n"
                           << "\"Width\"  " << kWidth << "\r\n\"Height\"  " << kHeight << "\r\n"
                           << "\"StartX\"  0\r\n\"StartY\"  0\r\n\"FPS\"  " << kRate * 1000 << "\r\n"
                           << "\"FPSPlay\"  " << kRate * 1000 << "\r\n\"ShowRect\"  0\r\n";
    ChildResult result;
    for (auto _ : state) result = RunChild({PZ_ZORVEX2_CAPTURE, options, std::to_string(kSeconds)}, output);
    if (!result.exited || result.status != 0) {
        state.SkipWithError("zorvex2-capture failed");
        return;
    }
    const auto [chunks, empty] = CountVideoChunks(video);
    Report(state, result.cpuSeconds, empty + std::max(0, kExpectedFrames - chunks));
    state.counters["longest_stall_ms"] = benchmark::Counter(double(HarnessValue(output, "longest_stall_ms")));
    state.counters["stop_ms"] = benchmark::Counter(double(HarnessValue(output, "stop_ms")));
    // What the engine said it wrote must be what the file holds.
    if (HarnessValue(output, "frames") + HarnessValue(output, "dropped") != chunks ||
        HarnessValue(output, "dropped") != empty)
        state.SkipWithError("the harness's counts differ from the file");
    std::filesystem::remove(video);
    std::filesystem::remove(output);
}

void BM_Record(benchmark::State& state) { RecordWithEngine(state, 1196444237); }  // "MJPG"
void BM_RecordDefault(benchmark::State& state) { RecordWithEngine(state, 0); }

void BM_FfmpegX11grab(benchmark::State& state) {
    if (!TheScreen().ready()) {
        state.SkipWithError("cannot start Xvfb");
        return;
    }
    const std::string video = Scratch("ref.avi"), progress = Scratch("ref.progress");
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    ChildResult result;
    for (auto _ : state)
        result = RunChild({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(kRate),
                           "-video_size", size, "-i", std::getenv("DISPLAY"), "-c:v", "mjpeg", "-q:v", "6",
                           "-pix_fmt", "yuvj420p", "-threads", "1", "-t", std::to_string(kSeconds), "-progress",
                           progress, "-f", "avi", video});
    if (!result.exited || result.status != 0) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    const long frames = LastProgressValue(progress, "frame");
    const long dropped = LastProgressValue(progress, "drop_frames") + LastProgressValue(progress, "dup_frames");
    Report(state, result.cpuSeconds, dropped + std::max(0L, long(kExpectedFrames) - frames));
    std::filesystem::remove(video);
    std::filesystem::remove(progress);
}

}  // namespace

PZ_BENCH_MEMCPY_XIMAGE(1920, 1080);
// One 10-second recording each: a first iteration that long is already past the minimum time.
BENCHMARK(BM_Record)->Name("BM_Record/mjpeg/1920/1080/30")->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordDefault)->Name("BM_Record1080p30/MSVC")->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegX11grab)->Name("BM_FfmpegX11grab/mjpeg/1920/1080/30")->UseRealTime()->Unit(benchmark::kSecond);
