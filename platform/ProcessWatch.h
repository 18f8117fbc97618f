#pragma once
// Tells whether other processes have ended without reading /proc: each process asked about is
// watched through a process descriptor (pidfd), which becomes readable once the process has
// ended (a zombie its parent has not reaped yet has ended too). Asking is one poll() that never
// waits. Where the system has no process descriptors the answer comes from ProcWalker.
// The descriptors of processes no longer asked about are given back by Keep. Any thread.
#include <sys/types.h>

#include <map>
#include <mutex>
#include <set>

namespace platform {

class ProcessWatch {
public:
    ProcessWatch() = default;
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Whether `pid` has ended (or never was); false for a process still running or stopped.
    bool hasEnded(pid_t pid);
    // Gives back the descriptors of every process but `pids`.
    void Keep(const std::set<pid_t>& pids);
    // How many processes are watched now, for tests.
    size_t watched();

private:
    std::mutex mutex_;
    std::map<pid_t, int> descriptors_;  // pid -> its pidfd
};

}  // namespace platform
