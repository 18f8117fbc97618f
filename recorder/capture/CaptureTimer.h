#pragma once
// The one-shot capture timer: a thread that sleeps to an absolute deadline, runs the tick,
// and goes on only when the tick armed the next deadline. So the chain ends at the first
// tick that does not re-arm, or when the timer is killed.
//
// Start and Kill: the owner's thread (the user-interface thread); Kill may also be called by
// the tick itself, which then ends the chain after it returns. Arm: the tick only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "recorder/capture/CaptureClock.h"

// The drift rule: a tick `lateMs` behind its schedule (negative: early) arms the next one
// with periodMs − 10 when more than 5 ms late, periodMs − late when more than 5 ms early,
// else periodMs.
int32_t NextTimerDelay(int32_t lateMs, int32_t periodMs);

class CaptureTimer {
public:
    using Tick = std::function<void()>;

    explicit CaptureTimer(CaptureClock& clock) : clock_(clock) {}
    ~CaptureTimer() { Kill(); }
    CaptureTimer(const CaptureTimer&) = delete;
    CaptureTimer& operator=(const CaptureTimer&) = delete;

    // Arms the first tick `delayMs` from now and starts the thread.
    void Start(uint32_t delayMs, Tick tick);
    // From the tick: the next tick runs `delayMs` after now.
    void Arm(uint32_t delayMs);
    // Ends the chain; from another thread it waits for a running tick to finish (at most the
    // tick's own work plus one sleep slice).
    void Kill();

private:
    void Run();

    CaptureClock& clock_;
    Tick tick_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> armed_{false};
    int64_t deadline_ = 0;  // the timer thread's after Start
    std::thread thread_;
};
