#pragma once
// Deriche's fourth-order recursive approximation of a Gaussian blur, in double precision, on
// lines of bytes: a causal pass from the line's start and an anti-causal pass from its end,
// whose sum, clamped to 0..255 and truncated, is the blurred line. Taps that would lie
// before the line's start (or after its end) take the first (last) value of the line through
// the edge coefficients. The cost per value does not depend on the standard deviation.
//
// FilterLanes runs kLanes lines at once, each line with exactly the arithmetic it would get
// alone; the lines are interleaved (value k of line l at k × kLanes + l).
//
// Threads: a filter is immutable after construction; any number of threads may use one.
#include <cstdint>

class CRecursiveGaussian {
public:
    static constexpr int kLanes = 32;

    struct Coefficients {
        double n[5];      // causal input taps (n[4] = 0)
        double m[5];      // anti-causal input taps (m[0] = 0)
        double d[5];      // output taps of both passes (d[0] = 0)
        double nEdge[5];  // n[k] − causal edge term k
        double mEdge[5];  // m[k] − anti-causal edge term k
    };

    explicit CRecursiveGaussian(double sigma);

    // The standard deviation for a blur radius: sqrt(−r² / (2 ln(1/255))).
    static double SigmaForRadius(double radius);
    const Coefficients& GetCoefficients() const { return c_; }

    // `input` and `output` hold kLanes interleaved lines of `length` (≥ 1) values; `scratch`
    // has room for 2 × length × kLanes doubles.
    void FilterLanes(const double* input, uint8_t* output, int length, double* scratch) const;

private:
    Coefficients c_;
};
