#include "recorder/capture/CaptureClock.h"

#include <time.h>

#include <cerrno>

namespace {

constexpr int64_t kSliceNs = 20'000'000;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int64_t CaptureClock::MsAt(std::chrono::steady_clock::time_point moment) {
    const int64_t now = NowMs();
    const auto since = std::chrono::steady_clock::now() - moment;
    return now - std::chrono::round<std::chrono::milliseconds>(since).count();
}

int64_t MonotonicClock::NowMs() { return MonotonicNs() / 1'000'000; }

bool MonotonicClock::SleepUntil(int64_t deadlineMs, const std::atomic<bool>& cancel) {
    const int64_t deadline = deadlineMs * 1'000'000;
    for (;;) {
        if (cancel.load()) return false;
        const int64_t current = MonotonicNs();
        if (current >= deadline) return true;
        const int64_t until = deadline - current > kSliceNs ? current + kSliceNs : deadline;
        timespec wake{static_cast<time_t>(until / 1'000'000'000), static_cast<long>(until % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
}
