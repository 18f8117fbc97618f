#pragma once
// Starts a program with posix_spawn (argument vector, no shell), its output in a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/platform/ipc/ChildProcess.h"

extern char** environ;

namespace channeltest {

class Spawned {
public:
    Spawned(const std::vector<std::string>& arguments, const std::string& logPath) : logPath_(logPath) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Spawned() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool started() const { return pid_ > 0; }
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    // The exit code (128 + signal when killed), or nullopt on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout) { return testsupport::WaitForExit(pid_, timeout); }
    std::string log() const { return testsupport::ReadFile(logPath_); }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

inline std::string VcamProgram() { return testsupport::BuildDir() + "/bin/pelzora-vcam"; }

}  // namespace channeltest
