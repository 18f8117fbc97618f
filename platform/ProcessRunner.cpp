#include "platform/ProcessRunner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {

std::chrono::milliseconds TimeoutFromEnvironment(const char* variable, std::chrono::milliseconds fallback) {
    if (const char* text = std::getenv(variable)) {
        long value = std::strtol(text, nullptr, 10);
        if (value > 0) return std::chrono::milliseconds(value);
    }
    return fallback;
}

namespace {

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, bool searchPath) {
    ProcessResult result;
    if (argv.empty()) return result;
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    // The program gets a process group of its own, so that a time-out ends whatever it
    // started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    int spawned = searchPath ? posix_spawnp(&child, arguments[0], nullptr, &attributes, arguments.data(), environ)
                             : posix_spawn(&child, arguments[0], nullptr, &attributes, arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return result;
    result.started = true;

    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0) return result;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.exitCode = ExitCodeOf(status);
    return result;
}

}  // namespace platform
