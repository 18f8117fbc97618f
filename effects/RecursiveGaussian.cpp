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

// kLanes doubles, read and written in place wherever they lie (8-byte aligned, aliasing the
// doubles they overlay). Plain expressions, not helper functions: the AVX2 build of the
// filter below must inline every access.
using Lanes = double
    __attribute__((vector_size(CRecursiveGaussian::kLanes * sizeof(double)), aligned(8), may_alias));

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
// The first four positions of each pass take the edge terms; from then on the last four
// outputs stay in registers.
// Built twice, for processors with and without AVX2; the arithmetic is the same IEEE double
// arithmetic either way (no fused multiply-add), so both give the same bytes.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
static void FilterLanesWith(const CRecursiveGaussian::Coefficients& coefficients, const double* __restrict input,
                            uint8_t* __restrict output, int length, double* __restrict scratch) {
    const CRecursiveGaussian::Coefficients c = coefficients;  // a local copy: the stores below cannot touch it
    double* causal = scratch;
    double* anti = scratch + std::ptrdiff_t(length) * L;
#define PZ_LANES(base, k) (*reinterpret_cast<Lanes*>((base) + std::ptrdiff_t(k) * L))
#define in(k) PZ_LANES(const_cast<double*>(input), k)
    const Lanes first = in(0), last = in(length - 1);
    const int warm = std::min(length, 4);
    for (int k = 0; k < warm; ++k) {
        Lanes acc = c.n[0] * in(k);
        for (int i = 1; i <= k; ++i) acc = acc + (c.n[i] * in(k - i) - c.d[i] * PZ_LANES(causal, k - i));
        for (int j = k + 1; j <= 4; ++j) acc = acc + c.nEdge[j] * first;
        PZ_LANES(causal, k) = acc;
        const int a = length - 1 - k;
        Lanes back = c.m[0] * in(a);
        for (int i = 1; i <= k; ++i) back = back + (c.m[i] * in(a + i) - c.d[i] * PZ_LANES(anti, a + i));
        for (int j = k + 1; j <= 4; ++j) back = back + c.mEdge[j] * last;
        PZ_LANES(anti, a) = back;
    }
    if (length > 4) {
        Lanes p1 = PZ_LANES(causal, 3), p2 = PZ_LANES(causal, 2), p3 = PZ_LANES(causal, 1), p4 = PZ_LANES(causal, 0);
        for (int k = 4; k < length; ++k) {
            Lanes acc = c.n[0] * in(k);
            acc = acc + (c.n[1] * in(k - 1) - c.d[1] * p1);
            acc = acc + (c.n[2] * in(k - 2) - c.d[2] * p2);
            acc = acc + (c.n[3] * in(k - 3) - c.d[3] * p3);
            acc = acc + (c.n[4] * in(k - 4) - c.d[4] * p4);
            PZ_LANES(causal, k) = acc;
            p4 = p3, p3 = p2, p2 = p1, p1 = acc;
        }
        Lanes q1 = PZ_LANES(anti, length - 4), q2 = PZ_LANES(anti, length - 3), q3 = PZ_LANES(anti, length - 2),
              q4 = PZ_LANES(anti, length - 1);
        for (int a = length - 5; a >= 0; --a) {
            Lanes back = c.m[0] * in(a);
            back = back + (c.m[1] * in(a + 1) - c.d[1] * q1);
            back = back + (c.m[2] * in(a + 2) - c.d[2] * q2);
            back = back + (c.m[3] * in(a + 3) - c.d[3] * q3);
            back = back + (c.m[4] * in(a + 4) - c.d[4] * q4);
            PZ_LANES(causal, a) = PZ_LANES(causal, a) + back;  // the sum of both passes
            q4 = q3, q3 = q2, q2 = q1, q1 = back;
        }
    }
    for (int a = length - warm; a < length; ++a) PZ_LANES(causal, a) = PZ_LANES(causal, a) + PZ_LANES(anti, a);
#undef in
#undef PZ_LANES
    for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(length) * L; ++i) {
        const double sum = causal[i];
        output[i] = uint8_t(sum > 255.0 ? 255.0 : sum < 0.0 ? 0.0 : sum);
    }
}

void CRecursiveGaussian::FilterLanes(const double* input, uint8_t* output, int length, double* scratch) const {
    FilterLanesWith(c_, input, output, length, scratch);
}
