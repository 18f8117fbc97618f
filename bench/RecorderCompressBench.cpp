// The writer's cost of one frame: the recorder's compressor (the default one, MSVC, and MJPG)
// compressing a moving 1920×1080 picture of the capture format, as the engine starts it
// (quality 85, a key frame every 100). The frames differ from each other as a busy screen's
// do. Counters:
//   ring_stop_ms  what a stop waits at most for the frames still in the ring (its length in
//                 compressing times)
// BM_Memcpy/1920/1080 is the baseline of the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "recorder/avi/AviFormat.h"
#include "recorder/capture/CaptureFormat.h"
#include "recorder/capture/CaptureState.h"
#include "recorder/capture/VideoCompressor.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 8;  // pictures cycled through, each a shifted copy of the pattern

// Rows of text-like detail over soft gradients, shifted by `shift` pixels.
void Paint(std::vector<uint8_t>& bits, const CaptureFormat& format, int shift) {
    const int bytes = format.bits() / 8;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = bits.data() + size_t(y) * format.stride;
        for (int x = 0; x < kWidth; ++x) {
            const int u = x + shift, v = y + shift / 2;
            const bool ink = (u / 3 + v / 5) % 7 == 0 && v % 20 < 14;
            uint8_t* pixel = row + size_t(x) * bytes;
            pixel[0] = ink ? 20 : uint8_t(u * 255 / kWidth);
            pixel[1] = ink ? 20 : uint8_t(v * 255 / kHeight);
            pixel[2] = ink ? 20 : uint8_t((u + v) / 12);
        }
    }
}

void Compress(benchmark::State& state, uint32_t fourcc) {
    CaptureFormat format = BuildCaptureBitmapInfo(kWidth, kHeight, kScreenBits, 0);
    format.SetBits(VideoCompressor::InputBits(fourcc, format.bits()));
    std::unique_ptr<VideoCompressor> compressor = VideoCompressor::Open(fourcc);
    if (!compressor || !compressor->Start(format, 8500, 100)) {
        state.SkipWithError("the compressor does not start");
        return;
    }
    std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(format.imageSize));
    for (int i = 0; i < kFrames; ++i) Paint(frames[size_t(i)], format, i * 6);
    size_t next = 0;
    for (auto _ : state) {
        const VideoCompressor::Packet packet = compressor->Compress(frames[next].data());
        if (!packet.data) {
            state.SkipWithError("a frame was not compressed");
            return;
        }
        benchmark::DoNotOptimize(packet.data);
        next = (next + 1) % frames.size();
    }
    // Inverted rate: the run's seconds over iterations / (ring × 1000) = the ring's milliseconds.
    state.counters["ring_stop_ms"] =
        benchmark::Counter(double(state.iterations()) / (CaptureState::kRingSize * 1000.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CompressDefault(benchmark::State& state) { Compress(state, avi::FourCC("MSVC")); }
void BM_CompressMjpeg(benchmark::State& state) { Compress(state, avi::FourCC("MJPG")); }

}  // namespace

PZ_BENCH_MEMCPY(kWidth, kHeight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressDefault)->Name("BM_Compress/MSVC/1920/1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressMjpeg)->Name("BM_Compress/MJPG/1920/1080")->Unit(benchmark::kMillisecond)->UseRealTime();
