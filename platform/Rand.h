#pragma once
// The classic 15-bit linear congruential generator (range 0..32767). Code written against
// the C runtime's rand() uses one seeded instance of this, so its results do not depend on
// the platform's RAND_MAX. Header-only: the effects library includes it without linking.
#include <cstdint>

class Rand {
public:
    static constexpr int kMax = 32767;

    explicit Rand(uint32_t seed = 1) : state_(seed) {}
    void seed(uint32_t seed) { state_ = seed; }
    int operator()() { return next(); }
    int next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};
