// One desktop capture at full size: the screen read through shared memory, the cursor drawn
// in, the rows converted to bottom-up B,G,R and handed out, against a plain copy of the
// screen's 4-byte-a-pixel image. Needs an X server of that size (xvfb-run -s '-screen 0
// 1920x1080x24').
#include <benchmark/benchmark.h>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/DesktopGrabber.h"

namespace {

void BM_DesktopGrab(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    // Each call reads the screen anew: the clock jumps past the refresh interval every time.
    uint32_t now = 0;
    CDesktopGrabber grabber([&now] { return now += 1000; });
    if (!grabber.SetOutputSize(width, height)) {
        state.SkipWithError("no output");
        return;
    }
    grabber.SetCaptureMode(CDesktopGrabber::kEntireDesktop);
    Frame frame(width, height);
    for (auto _ : state) {
        if (!grabber.CopyFrame(frame.data(), frame.byteSize())) {
            state.SkipWithError("copy refused");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4);
}

}  // namespace

BENCHMARK(BM_DesktopGrab)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
PZ_BENCH_MEMCPY_XIMAGE(1920, 1080)->Unit(benchmark::kMillisecond);
