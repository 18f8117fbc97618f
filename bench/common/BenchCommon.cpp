#include "bench/common/BenchCommon.h"

#include <cstring>
#include <vector>

namespace benchcommon {
namespace {

void CopyBytes(benchmark::State& state, size_t bytes) {
    std::vector<unsigned char> source(bytes, 0x5A), target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

void Memcpy(benchmark::State& state) {
    size_t width = static_cast<size_t>(state.range(0));
    size_t height = static_cast<size_t>(state.range(1));
    CopyBytes(state, ((width * 3 + 3) & ~size_t(3)) * height);
}

void MemcpyXImage(benchmark::State& state) {
    CopyBytes(state, static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1)) * 4);
}

}  // namespace benchcommon
