#pragma once
// The capture timer's clock: milliseconds of CLOCK_MONOTONIC as a wrapping 32-bit count (the
// timer's time base) and a sleep to an absolute deadline. Tests give their own. Any thread.
#include <atomic>
#include <cstdint>

class CaptureClock {
public:
    virtual ~CaptureClock() = default;
    virtual uint32_t NowMs() = 0;
    // Sleeps until NowMs() reaches `deadlineMs` (compared wrap-safe) or `cancel` is set;
    // false when cancelled.
    virtual bool SleepUntil(uint32_t deadlineMs, const std::atomic<bool>& cancel) = 0;
};

// The real clock: clock_nanosleep on absolute CLOCK_MONOTONIC deadlines, in slices of at
// most 20 ms so that a cancel is seen promptly.
class MonotonicClock : public CaptureClock {
public:
    uint32_t NowMs() override;
    bool SleepUntil(uint32_t deadlineMs, const std::atomic<bool>& cancel) override;
};
