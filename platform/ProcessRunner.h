#pragma once
// Starting helper programs with an argument vector, never a shell command line, and
// waiting for them with a time-out.
#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct ProcessResult {
    bool started = false;
    bool timedOut = false;  // the program was killed after the time-out
    int exitCode = -1;      // the exit status, or 128 + signal when it was killed by one
};

// A time-out from the environment variable `variable` (milliseconds) when it is set to a
// positive number, else `fallback`. Lets tests shorten the waits of whole programs.
std::chrono::milliseconds TimeoutFromEnvironment(const char* variable, std::chrono::milliseconds fallback);

// Runs the program with the given arguments (argv[0] is the program: a path, or with
// `searchPath` a name looked up in PATH) and waits for it; a program still running at the
// time-out is killed. Any thread.
ProcessResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         bool searchPath = false);

}  // namespace platform
