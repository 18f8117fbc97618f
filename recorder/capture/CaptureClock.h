#pragma once
// The capture timer's clock: milliseconds of CLOCK_MONOTONIC in 64 bits (the timer's time base,
// which a take of any length does not wrap) and a sleep to an absolute deadline. Tests give
// their own. Any thread.
#include <atomic>
#include <chrono>
#include <cstdint>

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    virtual int64_t NowMs() = 0;
    // The clock's time of a moment of the steady clock (a test's clock need not run with it):
    // the two read back to back, this clock first.
    int64_t MsAt(std::chrono::steady_clock::time_point moment);
    // Sleeps until NowMs() reaches `deadlineMs` or `cancel` is set; false when cancelled.
    virtual bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) = 0;
};

// The real clock: clock_nanosleep on absolute CLOCK_MONOTONIC deadlines, in slices of at
// most 20 ms so that a cancel is seen promptly.
class MonotonicClock : public CaptureClock {
public:
    int64_t NowMs() override;
    bool SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) override;
};
