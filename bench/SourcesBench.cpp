// One camera or movie sample into the grabber's bottom-up frame (rows flipped on the way),
// against the copy of one frame (BM_Memcpy) in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/SampleGrabber.h"

namespace {

void BM_GrabberCopy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const VideoSampleFormat format{width, height, FrameStride(width), true};
    std::vector<uint8_t> sample(static_cast<size_t>(format.stride) * height);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 7);
    CSampleGrabber grabber;
    grabber.SetMediaType(&format);
    grabber.SampleCB(0, sample.data(), sample.size());  // the frame exists before timing
    for (auto _ : state) {
        grabber.SampleCB(0, sample.data(), sample.size());
        Frame* frame = grabber.LockImage();
        benchmark::DoNotOptimize(frame->data());
        grabber.UnlockImage();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sample.size()));
}

}  // namespace

BENCHMARK(BM_GrabberCopy)->Args({1280, 720});
PZ_BENCH_MEMCPY(1280, 720);
