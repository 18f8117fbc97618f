#include "bench/common/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

extern char** environ;

namespace benchcommon {

namespace {

constexpr auto kExitTimeout = std::chrono::seconds(30);

double Seconds(const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; }

}  // namespace

std::string BuildProgram(const std::string& name) {
    const auto build = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    return (build / "bin" / name).string();
}

Process::Process(const std::vector<std::string>& arguments, const std::string& outputPath) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (Wait(kExitTimeout) != -1 || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void Process::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

int Process::Wait(Clock::duration timeout, Clock::duration poll) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, WNOHANG, &usage) != pid_) {
        if (Clock::now() > deadline) return -1;
        std::this_thread::sleep_for(poll);
    }
    pid_ = -1;
    cpuSeconds_ = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    peakResidentBytes_ = static_cast<int64_t>(usage.ru_maxrss) * 1024;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace benchcommon
