// The main program's start: `pelzora --silent` with a virtual-camera client waiting, from the
// process start until its first frame is in the channel, and its end (BM_StartToFirstFrame),
// against the smallest GStreamer program run from the command line (BM_GstLaunchOneBuffer):
// both start a process, bring GStreamer up, push one picture and end. Needs an X display
// (xvfb-run -a). Each run has its own home and channel, so a running copy is not disturbed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/FileMapping.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFirstFrameTimeout = std::chrono::seconds(60);
constexpr auto kExitTimeout = std::chrono::seconds(30);
// How often a frame and a process's end are looked for: the resolution of both measurements.
constexpr auto kPollInterval = std::chrono::microseconds(100);

std::string BuildDir() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
}

// A program with its output thrown away; killed if it outlives the object.
class Process {
public:
    explicit Process(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (Wait(kExitTimeout) != -1 || pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { kill(pid_, signal); }
    // The exit status, or -1 when it was killed or did not end in time.
    int Wait(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(kPollInterval);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// A home, runtime folder and channel of the benchmark's own, for the programs it starts, and
// the session bus a desktop has (without one, the window system's start would launch a bus of
// its own for every run).
class Sandbox {
public:
    Sandbox() {
        char pattern[] = "/tmp/pelzora-startup-bench.XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* sub : {"config", "data", "state"}) std::filesystem::create_directories(root_ + "/" + sub);
        runtime_ = MemoryRuntimeFolder();
        if (runtime_.empty()) {
            runtime_ = root_ + "/run";
            std::filesystem::create_directories(runtime_);
        }
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        channel_ = "PelzoraStartupBench." + std::to_string(getpid());
        // GStreamer's plug-in registry stays where it is: a new one would cost a rebuild.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        Set("XDG_CACHE_HOME", cache && *cache ? cache : std::string(home ? home : "/tmp") + "/.cache");
        Set("HOME", root_);
        Set("XDG_CONFIG_HOME", root_ + "/config");
        Set("XDG_DATA_HOME", root_ + "/data");
        Set("XDG_STATE_HOME", root_ + "/state");
        Set("XDG_RUNTIME_DIR", runtime_);
        Set("PELZORA_CHANNEL", channel_);
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) StartSessionBus();
    }
    ~Sandbox() {
        bus_.reset();
        for (const auto& [name, value] : saved_) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        CFileMapping::RemoveObjects(channel_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        std::filesystem::remove_all(runtime_, ignored);
    }
    const std::string& Channel() const { return channel_; }

private:
    // A login session's runtime folder lies in memory (/run/user/<uid>), so the lock file's
    // flush to disk costs nothing there; the benchmark's lies in memory too where it can.
    static std::string MemoryRuntimeFolder() {
        char pattern[] = "/dev/shm/pelzora-startup-bench-run.XXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? made : "";
    }

    void StartSessionBus() {
        const std::string socket = runtime_ + "/bus";
        bus_ = std::make_unique<Process>(std::vector<std::string>{
            "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    }

    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::string root_;
    std::string runtime_;
    std::string channel_;
    std::unique_ptr<Process> bus_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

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
        std::this_thread::sleep_for(kPollInterval);
    if (firstFrameSeconds) *firstFrameSeconds += std::chrono::duration<double>(Clock::now() - started).count();
    pelzora.Signal(SIGTERM);
    return pelzora.Wait(kExitTimeout) == 0 && served;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run -a)");
        return;
    }
    Sandbox sandbox;
    const std::string program = BuildDir() + "/bin/pelzora";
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
