// Per-frame cost of the built-in pixel filters. Each iteration first restores the frame from
// its original (one frame copy, the size of the baseline), so every iteration works on the
// same picture: the ratios include that copy. Fire and water take two originals in turn that
// differ only in a 320 x 240 block, so their motion history sees movement every frame; their
// clock moves 40 ms a frame. Snow runs 400 frames before the timing. Kinds
// without "_mt" run on one thread (cv::setNumThreads(1)); "_mt" on OpenCV's default number.
// BM_LinesPrimitive is the OpenCV work of a line filter alone (grey, gradient or edges, grey
// back to colour), the floor of BM_Lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "bench/common/CameraPicture.h"
#include "effects/CartoonizerEffect.h"
#include "effects/FireEffect.h"
#include "effects/HeatVisionEffect.h"
#include "effects/LinesEffect.h"
#include "effects/NewLinesEffect.h"
#include "effects/OldMovieEffect.h"
#include "effects/SnowEffect.h"
#include "effects/WaterEffect.h"

namespace {

// The picture with a 320 x 240 block in the middle turned to its negative.
Frame WithMovedBlock(const Frame& picture) {
    Frame frame = picture.clone();
    const int x0 = (frame.width() - 320) / 2, y0 = (frame.height() - 240) / 2;
    for (int y = std::max(y0, 0); y < std::min(y0 + 240, frame.height()); ++y) {
        uint8_t* p = frame.view().pixel(std::max(x0, 0), y);
        for (int x = std::max(x0, 0); x < std::min(x0 + 320, frame.width()); ++x, p += 3)
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]);
    }
    return frame;
}

void UseThreads(bool multi) { cv::setNumThreads(multi ? -1 : 1); }

void Run(benchmark::State& state, CBaseVideoEffect& effect, int width, int height, bool moving, int warmUp = 1) {
    const Frame still = benchcommon::CameraPicture(width, height);
    const Frame moved = WithMovedBlock(still);
    const Frame* originals[2] = {&still, moving ? &moved : &still};
    Frame frame = still.clone();
    effect.SetFrameSize(0, 0, width, height);
    effect.Start();
    // Builds tables and buffers outside the timing; the motion effects run two seconds of
    // video first, so their maps are as full as the moving block keeps them.
    int turn = 0;
    for (int i = 0; i < (moving ? 50 : warmUp); ++i, turn ^= 1) {
        std::memcpy(frame.data(), originals[turn]->data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
    }
    for (auto _ : state) {
        std::memcpy(frame.data(), originals[turn]->data(), frame.byteSize());
        turn ^= 1;
        effect.ProcessFrame(frame.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

template <typename Effect>
void Filter(benchmark::State& state, bool multi, bool moving) {
    UseThreads(multi);
    Effect effect(nullptr, "", "Filter", "", 0);
    Run(state, effect, int(state.range(0)), int(state.range(1)), moving);
}

void Cartoon(benchmark::State& state, bool multi) { Filter<CCartoonizerEffect>(state, multi, false); }
void OldMovie(benchmark::State& state) { Filter<COldMovieEffect>(state, false, false); }
void ThermalVision(benchmark::State& state) { Filter<CHeatVisionEffect>(state, false, false); }
// Fire and water on a clock that moves 40 ms a frame, as a 25 frames a second camera.
template <typename Effect>
void Motion(benchmark::State& state) {
    UseThreads(false);
    auto frames = std::make_shared<int64_t>(0);
    EffectClock clock{[frames] { return double((*frames)++) * 0.04; }, [] { return int64_t(1700000000); }};
    Effect effect(nullptr, "", "Filter", "", 0, DefaultEffectDataFolder(), clock);
    Run(state, effect, int(state.range(0)), int(state.range(1)), true);
}

void Water(benchmark::State& state) { Motion<CWaterEffect>(state); }
void Fire(benchmark::State& state) { Motion<CFireEffect>(state); }
void GrayLines(benchmark::State& state) { Filter<CNewLinesEffect>(state, false, false); }

// Snow after 16 seconds of video, when as many flakes enter the picture as leave it.
void Snow(benchmark::State& state) {
    UseThreads(false);
    CSnowEffect effect(nullptr, "", "Filter", "", 0);
    Run(state, effect, int(state.range(0)), int(state.range(1)), false, 400);
}

void Lines(benchmark::State& state) {
    UseThreads(false);
    CLinesEffect effect(nullptr, "Lines", "Lines", "", 0, int(state.range(0)));
    Run(state, effect, int(state.range(1)), int(state.range(2)), false);
}

void LinesPrimitive(benchmark::State& state) {
    UseThreads(false);
    const int kind = int(state.range(0)), width = int(state.range(1)), height = int(state.range(2));
    const Frame original = benchcommon::CameraPicture(width, height);
    Frame frame = original.clone();
    cv::Mat grey, dx, dy, edges;
    for (auto _ : state) {
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        cv::Mat picture = frame.mat();
        cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
        if (kind <= CLinesEffect::kRedGradient) {
            cv::Sobel(grey, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(grey, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        } else {
            cv::Canny(grey, edges, 50, 250, 3);
            grey = edges;
        }
        cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK_CAPTURE(Cartoon, single, false)->Name("BM_Cartoon")->Args({1280, 720});
BENCHMARK_CAPTURE(Cartoon, multi, true)->Name("BM_Cartoon_mt")->Args({1280, 720})->UseRealTime();
BENCHMARK(OldMovie)->Name("BM_OldMovie")->Args({1280, 720});
BENCHMARK(ThermalVision)->Name("BM_ThermalVision")->Args({1280, 720});
BENCHMARK(Water)->Name("BM_Water")->Args({1280, 720});
BENCHMARK(Fire)->Name("BM_Fire")->Args({1280, 720});
BENCHMARK(Snow)->Name("BM_Snow")->Args({320, 240})->Args({1920, 1080});
BENCHMARK(GrayLines)->Name("BM_GrayLines")->Args({1280, 720});
BENCHMARK(Lines)->Name("BM_Lines")->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {1280}, {720}});
BENCHMARK(LinesPrimitive)->Name("BM_LinesPrimitive")->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {1280}, {720}});
