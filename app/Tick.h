#pragma once
// Milliseconds of the monotonic clock as a wrapping 32-bit count, like the tick count the
// program's timing rules are written against. Compare ticks only through the helpers.
#include <cstdint>
#include <ctime>

inline uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

// Milliseconds from `earlier` to `later`, correct across one wrap of the counter.
constexpr uint32_t TickElapsed(uint32_t earlier, uint32_t later) { return later - earlier; }

// True when `a` lies before `b`, treating the counter as circular (differences under 2^31).
constexpr bool TickBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }
