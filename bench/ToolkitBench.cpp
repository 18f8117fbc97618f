// BM_Gradient/W/H: a 64-band horizontal gradient over a W x H 32-bit image.
// BM_Shadow/W/H: a blurred soft shadow (7 x 7 window, the markup drawer's default) over a
// W x H area of a 32-bit image.
// Each is registered beside BM_MemcpyXImage of the same size, its baseline.
#include <benchmark/benchmark.h>

#include <QImage>

#include "bench/common/BenchCommon.h"
#include "ui/toolkit/CPPDrawManager.h"
#include "platform/paint/MemoryDc.h"

namespace {

void BM_Gradient(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    MemoryDc dc(width, height);
    CPPDrawManager manager;
    for (auto _ : state) {
        manager.PaintBackground(dc, CPPDrawManager::EFFECT_HGRADIENT, Rect(0, 0, width, height), 0x2040C0, 0,
                                0xF0E0A0);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
        benchmark::ClobberMemory();
    }
}

void BM_Shadow(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    MemoryDc dc(width, height);
    dc.FillSolidRect(Rect(0, 0, width, height), 0xC0C0C0);
    // The shadow image of a picture whose middle half is opaque: grey there, white elsewhere.
    QImage shadow(width, height, QImage::Format_ARGB32);
    shadow.fill(0x00FFFFFFu);
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x) shadow.setPixel(x, y, 0x00808080u);
    CPPDrawManager manager;
    for (auto _ : state) {
        manager.PaintSoftShadow(dc, 0, 0, width, height, shadow, true, 7, 7);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Gradient)->Args({712, 557});
PZ_BENCH_MEMCPY_XIMAGE(712, 557);
BENCHMARK(BM_Shadow)->Args({200, 100});
PZ_BENCH_MEMCPY_XIMAGE(200, 100);
