// Per-frame cost of the colour and zoom effects. Each iteration first restores the frame from
// its original (one frame copy, the size of the baseline), so every iteration works on the
// same picture: the ratios include that copy. Kinds without "_mt" run on one thread
// (cv::setNumThreads(1)); those with "_mt" on OpenCV's default number of threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include <opencv2/core/utility.hpp>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "bench/common/CameraPicture.h"
#include "effects/ColorEffect.h"
#include "effects/ZoomEffect.h"

namespace {

void UseThreads(bool multi) { cv::setNumThreads(multi ? -1 : 1); }

template <typename Effect>
void RunEffect(benchmark::State& state, Effect& effect) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame original = benchcommon::CameraPicture(width, height);
    Frame frame = original.clone();
    effect.SetFrameSize(0, 0, width, height);
    effect.ProcessFrame(frame.view());  // builds tables and buffers outside the timing
    for (auto _ : state) {
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

void ColorTables(benchmark::State& state, bool multi) {
    UseThreads(multi);
    CColorEffect effect(nullptr, "", "Color", "", 0);
    effect.SetParameter(CColorEffect::kBrightness, 20);
    effect.SetParameter(CColorEffect::kContrast, 15);
    effect.SetParameter(CColorEffect::kRedIntensity, 5);
    effect.SetParameter(CColorEffect::kGreenIntensity, -5);
    effect.SetParameter(CColorEffect::kBlueIntensity, 10);
    RunEffect(state, effect);
}

void ColorHls(benchmark::State& state, bool multi) {
    UseThreads(multi);
    CColorEffect effect(nullptr, "", "Color", "", 0);
    effect.SetParameter(CColorEffect::kBrightness, 10);
    effect.SetParameter(CColorEffect::kSaturation, 40);
    RunEffect(state, effect);
}

void Zoom(benchmark::State& state, bool multi) {
    UseThreads(multi);
    CZoomEffect effect(nullptr, "", "Zoom", "", 0);
    effect.SetZoom(200);
    effect.SetCenter(0.4f, 0.6f);
    RunEffect(state, effect);
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
// The library appends the arguments to the name: "BM_ColorEffect/tables" reads
// BM_ColorEffect/tables/1280/720.
BENCHMARK_CAPTURE(ColorTables, single, false)->Name("BM_ColorEffect/tables")->Args({1280, 720});
BENCHMARK_CAPTURE(ColorHls, single, false)->Name("BM_ColorEffect/hls")->Args({1280, 720});
BENCHMARK_CAPTURE(Zoom, single, false)->Name("BM_ZoomEffect")->Args({1280, 720});
BENCHMARK_CAPTURE(ColorTables, multi, true)->Name("BM_ColorEffect/tables_mt")->Args({1280, 720})->UseRealTime();
BENCHMARK_CAPTURE(ColorHls, multi, true)->Name("BM_ColorEffect/hls_mt")->Args({1280, 720})->UseRealTime();
BENCHMARK_CAPTURE(Zoom, multi, true)->Name("BM_ZoomEffect_mt")->Args({1280, 720})->UseRealTime();
