#pragma once
// What the processor runs beyond the x86-64 baseline, asked once per process. Header-only,
// like Rand.h: code with its own AVX2 paths includes it without linking. Any thread.

namespace platform {

// Whether code built for AVX2 may run here; false off x86-64.
inline bool HasAvx2() {
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2;
#else
    return false;
#endif
}

}  // namespace platform
