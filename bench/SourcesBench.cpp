// One camera or movie sample into the grabber's bottom-up frame (rows flipped on the way),
// against the copy of one frame (BM_Memcpy) in the same run. BM_MovieIntoFrameCold converts
// a movie's 4:2:0 picture into a bottom-up frame as the composition does, taking pictures and
// frames in turn from rings larger than the cache, as the pump finds them 40 ms apart;
// BM_MemcpyCold copies frames between two such rings. BM_Thumbnail makes a playlist item's
// thumbnail of a frame, as the pump does with a movie's first frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/PlayListItem.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/YuvPlanes.h"
#include "platform/image/CxImage.h"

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

constexpr int kColdFrames = 16;

// A 4:2:0 picture with its own planes.
struct OwnedPlanes {
    OwnedPlanes(int width, int height) : luma(size_t(width) * height), chroma(size_t(width / 2) * (height / 2) * 2) {
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = uint8_t(16 + i % 219);
        for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(64 + i % 128);
        planes.y = luma.data();
        planes.u = chroma.data();
        planes.v = chroma.data() + chroma.size() / 2;
        planes.strideY = width;
        planes.strideU = planes.strideV = width / 2;
        planes.width = width;
        planes.height = height;
    }
    std::vector<uint8_t> luma, chroma;
    YuvPlanes planes;
};

std::vector<Frame> MakeFrameRing(int width, int height) {
    std::vector<Frame> ring;
    for (int i = 0; i < kColdFrames; ++i) {
        ring.emplace_back(width, height);
        std::memset(ring.back().data(), i, ring.back().byteSize());
    }
    return ring;
}

void BM_MovieIntoFrameCold(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<OwnedPlanes> pictures;
    pictures.reserve(kColdFrames);
    for (int i = 0; i < kColdFrames; ++i) pictures.emplace_back(width, height);
    std::vector<Frame> frames = MakeFrameRing(width, height);
    size_t next = 0;
    for (auto _ : state) {
        pictures[next].planes.ConvertInto(frames[next].view(), 0, 0);
        benchmark::DoNotOptimize(frames[next].data());
        benchmark::ClobberMemory();
        next = (next + 1) % kColdFrames;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames[0].byteSize()));
}

void BM_MemcpyCold(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<Frame> sources = MakeFrameRing(width, height);
    std::vector<Frame> targets = MakeFrameRing(width, height);
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(targets[next].data(), sources[next].data(), sources[next].byteSize());
        benchmark::DoNotOptimize(targets[next].data());
        benchmark::ClobberMemory();
        next = (next + 1) % kColdFrames;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sources[0].byteSize()));
}

void BM_Thumbnail(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Frame frame(width, height);
    for (int row = 0; row < height; ++row) std::memset(frame.view().row(row), row % 256, static_cast<size_t>(width) * 3);
    for (auto _ : state) {
        auto thumbnail = CPlayListItem::MakeThumbnail(width, height, frame.stride(), frame.data());
        benchmark::DoNotOptimize(thumbnail.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.byteSize()));
}

}  // namespace

BENCHMARK(BM_GrabberCopy)->Args({1280, 720});
BENCHMARK(BM_MovieIntoFrameCold)->Args({1280, 720});
BENCHMARK(BM_MemcpyCold)->Args({1280, 720});
BENCHMARK(BM_Thumbnail)->Args({1280, 720});
PZ_BENCH_MEMCPY(1280, 720);
