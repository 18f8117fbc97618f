#pragma once
// Forked helper processes for tests across processes, and a pipe to signal between them.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/common/TestSupport.h"

namespace testsupport {

// Reaps `pid` once it has exited and sets it to -1. The exit code (128 + signal when killed),
// or nullopt when it did not exit within the time-out.
inline std::optional<int> WaitForExit(pid_t& pid, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    while (pid > 0) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// A one-way signal across fork: notify() on one side, wait() on the other.
class PipeSignal {
public:
    PipeSignal() {
        if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~PipeSignal() {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    PipeSignal(const PipeSignal&) = delete;
    PipeSignal& operator=(const PipeSignal&) = delete;

    void notify() {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(fds_[1], &byte, 1);
    }
    bool wait(std::chrono::milliseconds timeout) {
        pollfd entry{fds_[0], POLLIN, 0};
        if (poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return false;
        char byte;
        return read(fds_[0], &byte, 1) == 1;
    }

private:
    int fds_[2];
};

// Runs `body` in a forked child, which ends with its result as exit code. The child is killed
// when the object goes while it still runs.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()>& body) {
        pid_ = fork();
        if (pid_ == 0) _exit(body());
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The exit code, or nullopt when the child did not exit within the time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout) { return WaitForExit(pid_, timeout); }

    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace testsupport
