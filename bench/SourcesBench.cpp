// One camera or movie sample into the grabber's bottom-up frame (rows flipped on the way),
// against the copy of one frame (BM_Memcpy) in the same run. BM_MovieIntoFrameCold converts
// a movie's 4:2:0 picture into a bottom-up frame as the composition does, taking pictures and
// frames in turn from rings larger than the cache, as the pump finds them 40 ms apart;
// BM_MemcpyCold copies frames between two such rings. BM_Thumbnail makes a playlist item's
// thumbnail of a frame, as the pump does with a movie's first frame.
// BM_MovieSwitchesHeld and BM_PostersHeld are soaks, not timings: a playlist's switch from
// one movie to the next in the graph pool (the new one's first picture composed), and a
// poster graph run to its first picture, 1,000 times each; their counters are the
// descriptors open and the resident memory (KiB) after the first 10 and after all 1,000,
// and the graphs alive at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/PelzoraGraphMgr.h"
#include "pipeline/PlayListItem.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/YuvPlanes.h"
#include "platform/Event.h"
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

// ---- Soaks ----------------------------------------------------------------------------------

constexpr int kSoakFirst = 10, kSoakRounds = 1000;

// A 1 s H.264 movie with sound, 160 x 120, in a folder of its own; "" when ffmpeg failed.
class SoakMovie {
public:
    SoakMovie() {
        char folder[] = "/tmp/pz-soak-XXXXXX";
        if (!mkdtemp(folder)) return;
        folder_ = folder;
        const std::string path = folder_ + "/clip.mp4";
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=s=160x120:r=25:d=1 -f lavfi -i "
                                    "sine=frequency=440:duration=1 -c:a aac -c:v libx264 -preset veryfast "
                                    "-pix_fmt yuv420p -shortest '" + path + "'";
        if (std::system(command.c_str()) == 0) path_ = path;
    }
    ~SoakMovie() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    SoakMovie(const SoakMovie&) = delete;
    SoakMovie& operator=(const SoakMovie&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string folder_, path_;
};

double OpenDescriptors() {
    std::error_code ignored;
    double count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored); it != std::filesystem::directory_iterator();
         it.increment(ignored))
        ++count;
    return count;
}

double ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

void NoteHeld(benchmark::State& state, const char* when) {
    state.counters[std::string("fds_") + when] = OpenDescriptors();
    state.counters[std::string("rss_kib_") + when] = ResidentKiB();
}

// Stands in for the video processor: tells when a composition received a given input.
class SeenComposer : public IFrameComposer {
public:
    OutputSize GetFrameSize() override { return {320, 240}; }
    void Multiplex(const FrameView&, const InputFrames& frames) override {
        std::lock_guard lock(mutex_);
        for (const auto& [key, input] : frames)
            if (!input.empty()) seen_ = key;
        changed_.notify_all();
    }
    bool IsVideoPaused() override { return false; }
    bool ComposesQuickly() override { return false; }
    bool WaitFor(const std::string& key) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_ == key; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string seen_;
};

void BM_MovieSwitchesHeld(benchmark::State& state) {
    SoakMovie movie;
    if (movie.path().empty()) return state.SkipWithError("ffmpeg could not make the movie");
    for (auto _ : state) {
        SeenComposer composer;
        CPelzoraGraphMgr pool;
        pool.Init(&composer, nullptr, 0, 0);
        pool.SetActive(true);
        std::string onAir;
        for (int round = 1; round <= kSoakRounds; ++round) {
            if (!onAir.empty()) pool.DeleteFileInput(onAir);
            if (Failed(pool.AddFileInput(movie.path(), onAir, -10000)) || !composer.WaitFor(onAir))
                return state.SkipWithError("a movie did not come on air");
            if (round == kSoakFirst) NoteHeld(state, "after_10");
        }
        NoteHeld(state, "after_1000");
        state.counters["graphs_alive"] = CGraphMgr::CountLiveGraphs();
        pool.Destroy();
    }
}

void BM_PostersHeld(benchmark::State& state) {
    SoakMovie movie;
    if (movie.path().empty()) return state.SkipWithError("ffmpeg could not make the movie");
    for (auto _ : state) {
        for (int round = 1; round <= kSoakRounds; ++round) {
            Event arrived(Event::Reset::Auto);  // outlives the graph, which sets it
            CGraphMgr graph;
            if (Failed(graph.CreateFrameGrabbingGraph(nullptr, movie.path(), -10000, 0, CPlayListItem::kThumbnailWidth, 0)))
                return state.SkipWithError("a poster graph could not be built");
            graph.GetSampleGrabber()->SetNotifyEvent(&arrived);
            if (Failed(graph.SetFilterGraphState(kGraphRunning)) || !arrived.wait(std::chrono::seconds(10)))
                return state.SkipWithError("a poster graph gave no picture");
            graph.Destroy();
            if (round == kSoakFirst) NoteHeld(state, "after_10");
        }
        NoteHeld(state, "after_1000");
        state.counters["graphs_alive"] = CGraphMgr::CountLiveGraphs();
    }
}

}  // namespace

BENCHMARK(BM_MovieSwitchesHeld)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PostersHeld)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GrabberCopy)->Args({1280, 720});
BENCHMARK(BM_MovieIntoFrameCold)->Args({1280, 720});
BENCHMARK(BM_MemcpyCold)->Args({1280, 720});
BENCHMARK(BM_Thumbnail)->Args({1280, 720});
PZ_BENCH_MEMCPY(1280, 720);
