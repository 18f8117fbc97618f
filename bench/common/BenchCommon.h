#pragma once
// The shared baselines every benchmark ratio is taken against, and the sizes they use.
//   BM_Memcpy/W/H        a copy of a W×H BGR frame (3 bytes a pixel, rows padded to 4)
//   BM_MemcpyXImage/W/H  a copy of a W×H image of 4 bytes a pixel
// Each bench program links these in and registers the sizes it compares against with
// the macros below.
#include <benchmark/benchmark.h>

namespace benchcommon {
void Memcpy(benchmark::State& state);
void MemcpyXImage(benchmark::State& state);
}  // namespace benchcommon

// The library appends the arguments to the name: "BM_Memcpy" with {w, h} reads BM_Memcpy/w/h.
#define PZ_BENCH_MEMCPY(w, h) BENCHMARK(benchcommon::Memcpy)->Name("BM_Memcpy")->Args({w, h})
#define PZ_BENCH_MEMCPY_XIMAGE(w, h) BENCHMARK(benchcommon::MemcpyXImage)->Name("BM_MemcpyXImage")->Args({w, h})
