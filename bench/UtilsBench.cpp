// Pasting a picture with alpha into a frame, and fitting a frame into a smaller one, against
// the copy of one frame (BM_Memcpy) in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "bench/common/BenchCommon.h"

namespace {

// A picture whose alpha runs through every value, so no pixel takes a shortcut.
std::vector<uint8_t> MakeRgbaPicture(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            p[3] = uint8_t(x * 7 + y * 3);
        }
    return pixels;
}

void FillPattern(Frame& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        uint8_t* row = frame.view().row(y);
        for (int i = 0; i < frame.width() * 3; ++i) row[i] = uint8_t(i * 5 + y);
    }
}

void BM_PasteImage(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<uint8_t> picture = MakeRgbaPicture(width, height);
    RgbaImageView source{picture.data(), width, height, width * 4};
    Frame frame(width, height);
    FillPattern(frame);
    for (auto _ : state) {
        PasteImage(source, frame.view(), 0, 0, width, height);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void BM_FitResize(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Frame source(width, height), target(640, 480);
    FillPattern(source);
    for (auto _ : state) {
        RectLTRB fit = FitRectKeepAspect(width, height, target.width(), target.height(), true);
        PasteImage(source.view(), target.view(), fit.left, fit.top, fit.width(), fit.height());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK(BM_PasteImage)->Args({1280, 720});
BENCHMARK(BM_FitResize)->Args({1280, 720});
