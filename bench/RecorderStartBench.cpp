// The recorder's start to its first recorded frame: `zorvex2 -recx -hidden` from the process
// start until the "\State" value `Status` reads 2 (recording; watched with inotify on the
// settings folder), BM_RecStart, against ffmpeg's x11grab taking one frame of the same screen
// (BM_FfmpegFirstFrame): both start a process, open the display and grab. Needs an X display
// (xvfb-run -a); a session bus is started for the runs when there is none. Each run has its
// own home, so a running recorder is not disturbed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(30);

std::string BuildDir() { return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string(); }

// A program with its output thrown away; ended (SIGTERM, then SIGKILL) if it outlives the object.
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
        if (Wait(kTimeout) != -1 || pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    bool Started() const { return pid_ > 0; }
    void Signal(int signal) { kill(pid_, signal); }
    int Wait(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

// The recorder's home and settings of the benchmark's own, and a session bus when none runs.
class Sandbox {
public:
    Sandbox() {
        char pattern[] = "/tmp/zorvex2-start-bench.XXXXXX";
        root_ = mkdtemp(pattern);
        Set("HOME", root_);
        Set("XDG_CONFIG_HOME", root_ + "/config");
        Set("XDG_DATA_HOME", root_ + "/data");
        Set("XDG_RUNTIME_DIR", root_ + "/run");
        std::filesystem::create_directories(root_ + "/run");
        std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);
        stateFolder_ = root_ + "/config/registry/SOFTWARE/Marrowvinch/Zorvex2/State";
        std::filesystem::create_directories(stateFolder_);
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            const std::string socket = root_ + "/run/bus";
            bus_ = std::make_unique<Process>(std::vector<std::string>{
                "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket});
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (!std::filesystem::exists(socket) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
        }
    }
    ~Sandbox() {
        bus_.reset();
        for (const auto& [name, value] : saved_) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }
    const std::string& stateFolder() const { return stateFolder_; }

private:
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? old : "");
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::string root_, stateFolder_;
    std::unique_ptr<Process> bus_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

bool StatusIsRecording(const std::string& folder) {
    std::ifstream file(folder + "/values.reg");
    std::stringstream text;
    text << file.rdbuf();
    return text.str().find("\"Status\"=dword:00000002") != std::string::npos;
}

// One run: the recorder starts, is seen recording, and is ended (not timed) with its file.
bool StartUntilRecording(const Sandbox& sandbox, benchmark::State* state) {
    std::filesystem::remove(sandbox.stateFolder() + "/values.reg");
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, sandbox.stateFolder().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    const std::string file = sandbox.root() + "/start.avi";
    Process recorder({BuildDir() + "/bin/zorvex2", "-recx", "-hidden", "-x0", "-y0", "-w320", "-h240", "-f10", "-a",
                      file, "-i-", "-s-"});
    const auto deadline = Clock::now() + kTimeout;
    bool recording = false;
    char events[4096];
    while (recorder.Started() && !(recording = StatusIsRecording(sandbox.stateFolder())) && Clock::now() < deadline) {
        pollfd fd{watch, POLLIN, 0};
        poll(&fd, 1, 100);
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    if (state) state->PauseTiming();
    close(watch);
    recorder.Signal(SIGTERM);
    const bool ended = recorder.Wait(kTimeout) == 0;
    std::filesystem::remove(file);
    if (state) state->ResumeTiming();
    return recording && ended;
}

void BM_RecStart(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run -a)");
        return;
    }
    Sandbox sandbox;
    if (!StartUntilRecording(sandbox, nullptr)) {  // not timed: the caches fill
        state.SkipWithError("zorvex2 did not reach the recording state, or did not end with 0");
        return;
    }
    for (auto _ : state) {
        if (!StartUntilRecording(sandbox, &state)) {
            state.SkipWithError("zorvex2 did not reach the recording state, or did not end with 0");
            break;
        }
    }
}
BENCHMARK(BM_RecStart)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FfmpegFirstFrame(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        state.SkipWithError("needs an X display (run under xvfb-run -a)");
        return;
    }
    const std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v", "error", "-f", "x11grab", "-i", display,
                                              "-frames:v", "1", "-f", "null", "-"};
    for (auto _ : state) {
        Process ffmpeg(command);
        if (ffmpeg.Wait(kTimeout) != 0) {
            state.SkipWithError("ffmpeg did not take a frame");
            break;
        }
    }
}
BENCHMARK(BM_FfmpegFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
