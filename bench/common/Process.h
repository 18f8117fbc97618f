#pragma once
// A program started by a benchmark (argument vector, no shell, looked up in PATH), its output
// thrown away or written to a file; ended with SIGTERM, then SIGKILL, if it outlives the
// object. Its end is collected with wait4, so the CPU time it spent (user + system, its
// threads and the children it waited for) is known afterwards. One thread at a time.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace benchcommon {

// A program of this build (build/bin/<name>), found beside the running benchmark.
std::string BuildProgram(const std::string& name);

class Process {
public:
    using Clock = std::chrono::steady_clock;
    // How often Wait looks for the end unless told: the resolution of the timings taken
    // with it.
    static constexpr auto kPollInterval = std::chrono::microseconds(100);

    explicit Process(const std::vector<std::string>& arguments, const std::string& outputPath = "/dev/null");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal);
    // The exit status, or -1 when it was killed, was not started or did not end in time.
    // A long wait polls less often, so the waiting costs the programs measured nothing.
    int Wait(Clock::duration timeout, Clock::duration poll = kPollInterval);
    // User + system seconds of the ended program; 0 until Wait saw it end.
    double CpuSeconds() const { return cpuSeconds_; }
    // The most memory the ended program held resident at once; 0 until Wait saw it end.
    int64_t PeakResidentBytes() const { return peakResidentBytes_; }

private:
    pid_t pid_ = -1;
    double cpuSeconds_ = 0;
    int64_t peakResidentBytes_ = 0;
};

}  // namespace benchcommon
