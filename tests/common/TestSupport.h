#pragma once
// Helpers shared by the tests.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable (unsets it for a null value) for the object's life; the value
// it had before comes back when the object goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The process's working folder as it was when made, set back when the object goes, so a test
// that finds it changed leaves the next tests where they started.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : start_(std::filesystem::current_path()) {}
    ~ScopedWorkingFolder() { std::filesystem::current_path(start_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    const std::filesystem::path& start() const { return start_; }

private:
    std::filesystem::path start_;
};

// A FIFO at `path` that notes whether anything opened it for reading. Such a reader, which
// would wait in open() for a writer for ever, is let go at once (it reads an empty stream),
// so code that wrongly opens the FIFO ends and the test can say so.
class WatchedFifo {
public:
    explicit WatchedFifo(std::string path);
    ~WatchedFifo();
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;
    const std::string& path() const { return path_; }
    bool WasOpened() const { return opened_; }

private:
    std::string path_;
    std::atomic<bool> opened_{false};
    std::jthread watcher_;
};

// Runs `call` on a thread of its own; true when it returned within `timeout` (a quiet
// machine's, stretched by TimeScale()). A call still running then waits where it must not, in
// the open or a read of one of the named pipes `fifos`: from then on every reader of them is
// let go (it meets an end of file) until the call returns, so that the test ends and says so.
bool ReturnsPromptly(const std::function<void()>& call, const std::vector<std::string>& fifos,
                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

// The build tree (PELZORA_BUILD_DIR, set by CTest) and the source tree.
std::string BuildDir();
std::string SourceDir();

// How many times longer than on a quiet machine things may take now: the load average over
// the processors, between 1 and kMostTimeScale, read once for the whole program. The test
// wrapper (tests/isolate.sh) works it out the same way when a program starts and hands it
// over in PELZORA_TEST_TIME_SCALE, so the program and its CTest limit agree; without that
// variable the program reads /proc/loadavg itself.
inline constexpr double kMostTimeScale = 6.0;
double TimeScale();
// A quiet machine's time, stretched by TimeScale().
std::chrono::milliseconds Scaled(std::chrono::milliseconds quiet);

// Polls `condition` until it holds or the time-out passes; true when it held. The time-out is
// a quiet machine's: it is stretched by TimeScale().
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10));

// Runs a command line through /bin/sh; returns its exit status (-1 when it did not exit).
int RunCommand(const std::string& commandLine, std::string* output = nullptr);

// Runs `make` in a child process, which hands `dies` the name of what it left and ends there at
// once, as a killed process does (no destructor or clean-up of what `make` holds runs). Returns
// that name; empty when `make` returned without calling `dies`.
using DiesLeaving = std::function<void(const std::string& name)>;
std::string LeftByAProcessThatDied(const std::function<void(const DiesLeaving& dies)>& make);

}  // namespace testsupport
