#include "effects/RecursiveGaussian.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

// The lane helpers below are inlined into this file only; their vector arguments never cross
// a call boundary, so the ABI note GCC gives for them does not matter.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {

using Lanes = double __attribute__((vector_size(CRecursiveGaussian::kLanes * sizeof(double))));

inline Lanes Load(const double* p) {
    Lanes value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline void Store(double* p, Lanes value) { std::memcpy(p, &value, sizeof value); }

constexpr int L = CRecursiveGaussian::kLanes;

}  // namespace

CRecursiveGaussian::CRecursiveGaussian(double sigma) {
    const double div = std::sqrt(2 * std::numbers::pi) * sigma;
    const double x0 = -1.783 / sigma, x1 = -1.723 / sigma;
    const double x2 = 0.6318 / sigma, x3 = 1.997 / sigma;
    const double x4 = 1.6803 / div, x5 = 3.735 / div, x6 = -0.6803 / div, x7 = -0.2598 / div;
    double* n = c_.n;
    double* d = c_.d;
    n[0] = x4 + x6;
    n[1] = std::exp(x1) * (x7 * std::sin(x3) - (x6 + 2 * x4) * std::cos(x3)) +
           std::exp(x0) * (x5 * std::sin(x2) - (2 * x6 + x4) * std::cos(x2));
    n[2] = 2 * std::exp(x0 + x1) *
               ((x4 + x6) * std::cos(x3) * std::cos(x2) - x5 * std::cos(x3) * std::sin(x2) -
                x7 * std::cos(x2) * std::sin(x3)) +
           x6 * std::exp(2 * x0) + x4 * std::exp(2 * x1);
    n[3] = std::exp(x1 + 2 * x0) * (x7 * std::sin(x3) - x6 * std::cos(x3)) +
           std::exp(x0 + 2 * x1) * (x5 * std::sin(x2) - x4 * std::cos(x2));
    n[4] = 0.0;
    d[0] = 0.0;
    d[1] = -2 * std::exp(x1) * std::cos(x3) - 2 * std::exp(x0) * std::cos(x2);
    d[2] = 4 * std::cos(x3) * std::cos(x2) * std::exp(x0 + x1) + std::exp(2 * x1) + std::exp(2 * x0);
    d[3] = -2 * std::cos(x2) * std::exp(x0 + 2 * x1) - 2 * std::cos(x3) * std::exp(x1 + 2 * x0);
    d[4] = std::exp(2 * x0 + 2 * x1);
    c_.m[0] = 0.0;
    for (int i = 1; i <= 3; ++i) c_.m[i] = n[i] - d[i] * n[0];
    c_.m[4] = -d[4] * n[0];
    double sumN = 0.0, sumM = 0.0, sumD = 0.0;
    for (int i = 0; i <= 4; ++i) {
        sumN += n[i];
        sumM += c_.m[i];
        sumD += d[i];
    }
    const double a = sumN / (1.0 + sumD), b = sumM / (1.0 + sumD);
    for (int i = 0; i <= 4; ++i) {
        c_.nEdge[i] = n[i] - d[i] * a;
        c_.mEdge[i] = c_.m[i] - d[i] * b;
    }
}

double CRecursiveGaussian::SigmaForRadius(double radius) {
    return std::sqrt(-(radius * radius) / (2 * std::log(1.0 / 255.0)));
}

// Position k of the causal pass sums the input taps k − i and the output taps k − i for
// i ≤ min(k, 4); the taps beyond the start come from the first value. The anti-causal pass
// mirrors it from the end. Each step adds (tap products) in the same order for every lane.
void CRecursiveGaussian::FilterLanes(const double* input, uint8_t* output, int length, double* scratch) const {
    const Coefficients& c = c_;
    double* causal = scratch;
    double* anti = scratch + std::ptrdiff_t(length) * L;
    const Lanes first = Load(input), last = Load(input + std::ptrdiff_t(length - 1) * L);
    for (int k = 0; k < length; ++k) {
        const int terms = std::min(k, 4);
        Lanes acc = c.n[0] * Load(input + std::ptrdiff_t(k) * L);
        for (int i = 1; i <= terms; ++i)
            acc = acc + (c.n[i] * Load(input + std::ptrdiff_t(k - i) * L) - c.d[i] * Load(causal + std::ptrdiff_t(k - i) * L));
        for (int j = terms + 1; j <= 4; ++j) acc = acc + c.nEdge[j] * first;
        Store(causal + std::ptrdiff_t(k) * L, acc);
    }
    for (int k = length - 1; k >= 0; --k) {
        const int terms = std::min(length - 1 - k, 4);
        Lanes acc = c.m[0] * Load(input + std::ptrdiff_t(k) * L);
        for (int i = 1; i <= terms; ++i)
            acc = acc + (c.m[i] * Load(input + std::ptrdiff_t(k + i) * L) - c.d[i] * Load(anti + std::ptrdiff_t(k + i) * L));
        for (int j = terms + 1; j <= 4; ++j) acc = acc + c.mEdge[j] * last;
        Store(anti + std::ptrdiff_t(k) * L, acc);
    }
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(length) * L; ++i) {
        const double sum = causal[i] + anti[i];
        output[i] = uint8_t(sum > 255.0 ? 255.0 : sum < 0.0 ? 0.0 : sum);
    }
}
