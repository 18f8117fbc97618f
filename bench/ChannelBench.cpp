// The server's write of one output frame into the shared-memory channel (BM_SetMediaSample,
// against BM_Memcpy of the same frame; BM_SetMediaSampleAfterARead writes after a client on
// another thread read the whole frame, as the camera does between two frames), and the virtual camera's conversion of a channel
// frame (B,G,R, bottom-up, rows padded to 4) to top-down YUYV with libyuv (BM_VcamConvert),
// against libswscale converting the same frame (BM_SwscaleConvert), and a 4:3 frame into a
// 16:9 output between bars (BM_VcamConvertLetterboxed). BM_VcamConvertCold and
// BM_MemcpyCold take their frames in turn from a ring larger than the cache, as the camera
// finds a frame the server wrote a while ago: the conversion against a copy of those bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/FileMapping.h"
#include "vcam/FrameConverter.h"

namespace {

// Smooth gradients, so no conversion meets a run of equal pixels.
Frame MakePicture(int width, int height) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.view().row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t((x + 2 * y) * 255 / (width + 2 * height));
        }
    }
    return frame;
}

void BM_SetMediaSample(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame frame = MakePicture(width, height);
    const std::string name = "PzChannelBench" + std::to_string(getpid());
    CFileMapping server;
    if (server.Init(true, 0, name) != 0) {
        state.SkipWithError("cannot open the channel");
        return;
    }
    for (auto _ : state) {
        if (server.SetMediaSample(0, width, height, frame.data(), frame.byteSize()) != 0) {
            state.SkipWithError("frame dropped");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
    server.Destroy();
    CFileMapping::RemoveObjects(name);
}

// Converts a frame `frameWidth` wide into the benchmark's width x height output, again and again.
void ConvertRepeatedly(benchmark::State& state, int frameWidth) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame frame = MakePicture(frameWidth, height);
    std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(width, height));
    FrameConverter converter;
    for (auto _ : state) {
        converter.Convert(frame.data(), frameWidth, height, frame.stride(), yuyv.data(), width, height);
        benchmark::DoNotOptimize(yuyv.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

void BM_VcamConvert(benchmark::State& state) { ConvertRepeatedly(state, int(state.range(0))); }

// A 4:3 frame into a 16:9 output, as the camera converts every frame while the program is
// paused at its old size: scaled between black bars.
void BM_VcamConvertLetterboxed(benchmark::State& state) { ConvertRepeatedly(state, int(state.range(1)) * 4 / 3); }

// Only the write is timed; the client's read in between is not.
void BM_SetMediaSampleAfterARead(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame frame = MakePicture(width, height);
    const std::string name = "PzChannelBench" + std::to_string(getpid());
    CFileMapping server, client;
    if (server.Init(true, 0, name) != 0 || client.Init(false, 0, name) != 0) {
        state.SkipWithError("cannot open the channel");
        return;
    }
    std::atomic<int> written{0}, read{0};
    std::jthread reader([&](std::stop_token stop) {
        for (int seen = 0; !stop.stop_requested();) {
            if (written.load() == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = written.load();
            MediaSampleDesc desc{};
            uint64_t sum = 0;
            if (client.LockMediaSample(0, desc) == 0) {
                client.ReadMediaSampleData(0, size_t(desc.dataSize), "", 0, 0, [&](const uint8_t* data) {
                    for (int32_t offset = 0; offset < desc.dataSize; offset += 64) sum += data[offset];
                });
                client.UnlockMediaSample(0);
            }
            benchmark::DoNotOptimize(sum);
            read.store(seen);
        }
    });
    for (auto _ : state) {
        if (server.SetMediaSample(0, width, height, frame.data(), frame.byteSize()) != 0) {
            state.SkipWithError("frame dropped");
            break;
        }
        state.PauseTiming();
        const int next = written.load() + 1;
        written.store(next);
        while (read.load() != next) std::this_thread::yield();
        state.ResumeTiming();
    }
    reader.request_stop();
    reader.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
    client.Destroy();
    server.Destroy();
    CFileMapping::RemoveObjects(name);
}

// A ring of frames that together exceed the processor's caches.
constexpr int kColdFrames = 16;

std::vector<Frame> MakeColdRing(int width, int height) {
    std::vector<Frame> ring;
    for (int i = 0; i < kColdFrames; ++i) ring.push_back(MakePicture(width, height));
    return ring;
}

void BM_VcamConvertCold(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<Frame> ring = MakeColdRing(width, height);
    std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(width, height));
    FrameConverter converter;
    size_t next = 0;
    for (auto _ : state) {
        const Frame& frame = ring[next++ % ring.size()];
        converter.Convert(frame.data(), width, height, frame.stride(), yuyv.data(), width, height);
        benchmark::DoNotOptimize(yuyv.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ring.front().byteSize()));
}

void BM_MemcpyCold(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::vector<Frame> ring = MakeColdRing(width, height);
    std::vector<uint8_t> copy(ring.front().byteSize());
    size_t next = 0;
    for (auto _ : state) {
        const Frame& frame = ring[next++ % ring.size()];
        std::memcpy(copy.data(), frame.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.size()));
}

// The same conversion through libswscale: the bottom-up rows are read with a negative stride.
void BM_SwscaleConvert(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame frame = MakePicture(width, height);
    std::vector<uint8_t> yuyv(FrameConverter::YuyvSize(width, height));
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUYV422,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale has no such conversion");
        return;
    }
    const uint8_t* source[1] = {frame.view().row(height - 1)};
    const int sourceStride[1] = {-frame.stride()};
    uint8_t* target[1] = {yuyv.data()};
    const int targetStride[1] = {width * 2};
    for (auto _ : state) {
        sws_scale(context, source, sourceStride, 0, height, target, targetStride);
        benchmark::DoNotOptimize(yuyv.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
    sws_freeContext(context);
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK(BM_SetMediaSample)->Args({1280, 720});
BENCHMARK(BM_SetMediaSampleAfterARead)->Args({1280, 720});
BENCHMARK(BM_VcamConvert)->Args({1280, 720});
BENCHMARK(BM_VcamConvertLetterboxed)->Args({1280, 720});
BENCHMARK(BM_MemcpyCold)->Args({1280, 720});
BENCHMARK(BM_VcamConvertCold)->Args({1280, 720});
BENCHMARK(BM_SwscaleConvert)->Args({1280, 720});
