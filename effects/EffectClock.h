#pragma once
// The clocks of the animated effects, injectable so that tests control time: a steady clock
// in seconds (the motion history's time base) and the wall clock in whole seconds since 1970
// (what the effects seed their random numbers with).
//
// Threads: the functions are called on the thread that runs the effect.
#include <cstdint>
#include <functional>

struct EffectClock {
    std::function<double()> steadySeconds;
    std::function<int64_t()> wallSeconds;

    // std::chrono::steady_clock and std::time.
    static EffectClock System();
};
