// Per-frame cost of the composition at 1280 x 720 on one thread: one camera layer with no
// effect, the same with brightness and contrast set (the colour table path), and a camera with
// a blank picture-in-picture layer. The camera frame is prepared once, as the grabber would
// hand it over; the ratios are against BM_Memcpy/1280/720 from the same run.
//
// BM_OutputResize/W/H/W2/H2: what the clients see when the output changes size, on the real
// frame pump and graph pool: a test-pattern camera fills the layer, a cat mask draws over the
// output, and the output goes from W x H to W2 x H2 (and back, outside the timing). The time is
// the longest gap between two compositions from just before the change until the first
// composition after it, the camera's graph built anew for the new size included (real time,
// manual); counters: "suspended_ms", how long the processor held the pump suspended; "call_ms",
// the whole change; "usual_gap_ms", the pump's gap between compositions at the new size
// afterwards (its 40 ms period and a composition). Each size is visited once before the
// timing, as a client that switched sizes before. Against BM_Memcpy/1920/1080.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "app/Guarded.h"
#include "app/XmlProfile.h"
#include "bench/common/BenchCommon.h"
#include "effects/Mask3DEffect.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/IVideoProcessorHost.h"
#include "pipeline/PelzoraGraphMgr.h"
#include "pipeline/TestCameraSource.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"

namespace {

constexpr const char* kCamera = "Bench Camera";

// A playlist that always plays its one live item.
class LivePlayList : public ILayerPlaylist {
public:
    void Destroy() override {}
    void ActivatePlayList(int) override {}
    void DeleteAllItems() override { item_ = {}; }
    bool StartSourceItem(const VideoSourceDesc& source) override {
        item_.kind = source.type == VideoSourceDesc::kCamera ? PlayListItemKind::kCamera : PlayListItemKind::kBlank;
        item_.key = source.name;
        item_.blankColor = source.blankColor;
        return true;
    }
    void SetPlaybackMode(int) override {}
    bool Load(PlayListRead&) override { return false; }
    bool Save(const std::string&, std::string*) override { return true; }
    int SetDesktopCaptureRect(const RectLTRB&) override { return 0; }
    int SetDesktopUpdateInterval(int) override { return 0; }
    int GetPlaybackMode() override { return PlaybackMode::kPlaying; }
    int GetActiveItemIndex() override { return item_.kind == PlayListItemKind::kNone ? -1 : 0; }
    bool GetItemInfo(int index, PlayListItemInfo& info) override {
        if (index != 0 || item_.kind == PlayListItemKind::kNone) return false;
        info = item_;
        return true;
    }
    bool LockItemFrame(int, FrameView&) override { return false; }
    void ReleaseItemFrame(int) override {}
    void SetItemThumbnail(int, const FrameView&) override {}

private:
    PlayListItemInfo item_;
};

// Just enough of the model: a settings folder of its own, no window, no pump, no channel.
class BenchHost : public IVideoProcessorHost {
public:
    BenchHost() {
        char pattern[] = "/tmp/pz-compose-bench-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~BenchHost() {
        std::error_code error;
        if (folder_ != "/tmp") std::filesystem::remove_all(folder_, error);
    }
    std::string GetSettingsFolder() override { return folder_; }
    std::string GetDataFolder() override { return folder_ + "/"; }
    CXmlProfile* GetProfile() override { return &profile_; }
    std::string GetCameraName(int index) override { return index == 0 ? kCamera : ""; }
    WindowHandle GetMainWindow() override { return 0; }
    CFileMapping* GetFileMapping() override { return nullptr; }
    void SuspendFramePump(bool resume) override {
        if (!pool) return;
        using Clock = std::chrono::steady_clock;
        if (resume && --suspensions_ == 0) suspended += Clock::now() - suspendedAt_;
        pool->SuspendResume(resume);
        // From the end of the composition the suspension waited for.
        if (!resume && suspensions_++ == 0) suspendedAt_ = Clock::now();
    }
    void AdjustCameraInputResolution(const std::string& name, int width, int height) override {
        if (pool) pool->AdjustCameraInputResolution(name, width, height);
    }
    void DestroyGraphPool() override {}
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}
    std::unique_ptr<ILayerPlaylist> CreatePlayList(CVideoLayer&, int, const std::string&) override {
        return std::make_unique<LivePlayList>();
    }

    // When set, the pump and the cameras are this pool's; the time the pump was suspended adds up.
    CPelzoraGraphMgr* pool = nullptr;
    std::chrono::steady_clock::duration suspended{};

private:
    std::string folder_;
    CXmlProfile profile_;
    int suspensions_ = 0;
    std::chrono::steady_clock::time_point suspendedAt_;
};

Frame MakeCameraFrame(int width, int height) {
    Frame frame(width, height);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.view().row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / width);
            p[1] = uint8_t(y * 255 / height);
            p[2] = uint8_t(random() & 0xFF);
        }
    }
    return frame;
}

enum class Scene { kOneLayer, kOneLayerColour, kPictureInPicture };

void Multiplex(benchmark::State& state, Scene scene) {
    cv::setNumThreads(1);
    const int width = int(state.range(0)), height = int(state.range(1));
    BenchHost host;
    CVideoProcessor processor(host);
    processor.Init();  // layer 0 shows the host's camera
    processor.SetFrameSize(width, height);
    CVideoLayer& layer = *processor.GetLayer(0);
    if (scene == Scene::kOneLayerColour) {
        layer.GetColorEffect()->SetParameter(CColorEffect::kBrightness, 20);
        layer.GetColorEffect()->SetParameter(CColorEffect::kContrast, 15);
    }
    if (scene == Scene::kPictureInPicture) {
        CVideoLayer* pip = processor.InsertLayer(1);
        pip->SetPosition({0, height / 2, width / 2, height});
        VideoSourceDesc blank;
        blank.type = VideoSourceDesc::kBlank;
        blank.blankColor = 0x00204060;
        pip->SetVideoSource(blank);
    }
    Frame camera = MakeCameraFrame(width, height);
    const InputFrames frames{{kCamera, &camera}};
    Frame output(width, height);
    processor.Multiplex(output, frames);  // tables and buffers outside the timing
    for (auto _ : state) {
        processor.Multiplex(output, frames);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output.byteSize()));
    processor.Destroy();
}

// The last effect over the output: notes when each composition ends, at which size, and the
// longest gap between two since it was last asked.
class CompositionClock : public CBaseVideoEffect {
public:
    using Clock = std::chrono::steady_clock;
    CompositionClock() : CBaseVideoEffect(nullptr, "Clock", "Clock", "", 0, 0, 1, 1000) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView& frame) override {
        auto times = times_.lock();
        const Clock::time_point now = Clock::now();
        if (times->count > 0) {
            times->longest = std::max(times->longest, now - times->last);
            times->gaps.push_back(now - times->last);
        }
        times->last = now;
        ++times->count;
        times->lastWidth = frame.width();
        return 1;
    }
    bool LeavesFramesUnchanged() const override { return true; }

    // Starts a new measure; the gap up to the composition after this counts.
    void Restart() {
        auto times = times_.lock();
        times->longest = {};
        times->gaps.clear();
    }
    // Waits until `count` compositions ended after this call, the last of them `width` wide;
    // false after 20 s.
    bool WaitForCompositions(int count, int width) {
        const int64_t target = times_.lock()->count + count;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            {
                auto times = times_.lock();
                if (times->count >= target && times->lastWidth == width) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    Clock::duration Longest() { return times_.lock()->longest; }
    // The middle gap noted since the last Restart.
    Clock::duration MedianGap() {
        std::vector<Clock::duration> gaps = times_.lock()->gaps;
        if (gaps.empty()) return {};
        std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
        return gaps[gaps.size() / 2];
    }

private:
    struct Times {
        int64_t count = 0;
        int lastWidth = 0;
        Clock::time_point last;
        Clock::duration longest{};
        std::vector<Clock::duration> gaps;
    };
    Guarded<Times> times_;
};

double Milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void OutputResize(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int newWidth = int(state.range(2)), newHeight = int(state.range(3));
    BenchHost host;
    CPelzoraGraphMgr pool;
    CVideoProcessor processor(host);
    processor.Init();  // layer 0 shows the host's camera
    processor.SetFrameSize(width, height);
    processor.GetLayer(0)->SetPosition({0, 0, width, height});
    pool.Init(&processor, nullptr, 0, 0);
    host.pool = &pool;
    CTestCameraSource cameras(std::string(kCamera) + "=smpte");
    CMask3DEffect mask(nullptr, "Face accessories", "Cat", "", 0, CMask3DEffect::kCat);
    CompositionClock clock;
    const bool ready = pool.AddCameraInput(kCamera, cameras.ListVideoDevices().at(0).moniker, width, height) == kOk &&
                       processor.InsertEffectToStack(&mask, -1) >= 0 && processor.InsertEffectToStack(&clock, -1) >= 0 &&
                       pool.SetActive(true) == 1;
    // The change's own time, and whether a composition at the new size came after it.
    auto change = [&](int toWidth, int toHeight) {
        clock.Restart();
        const auto start = std::chrono::steady_clock::now();
        processor.SetFrameSize(toWidth, toHeight);
        const auto call = std::chrono::steady_clock::now() - start;
        return std::pair{call, clock.WaitForCompositions(1, toWidth)};
    };
    if (!ready || !clock.WaitForCompositions(3, width)) {
        pool.Destroy();
        processor.Destroy();
        return state.SkipWithError("the pump does not compose");
    }
    // A client switched between the two sizes before.
    change(newWidth, newHeight);
    clock.WaitForCompositions(3, newWidth);
    change(width, height);
    clock.WaitForCompositions(3, width);
    double call = 0, suspended = 0, usual = 0;
    for (auto _ : state) {
        clock.WaitForCompositions(1, width);
        host.suspended = {};
        const auto [callTime, composed] = change(newWidth, newHeight);
        if (!composed) {
            state.SkipWithError("no composition at the new size");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(clock.Longest()).count());
        call += Milliseconds(callTime);
        suspended += Milliseconds(host.suspended);
        clock.Restart();
        clock.WaitForCompositions(5, newWidth);
        usual += Milliseconds(clock.MedianGap());
        change(width, height);
        clock.WaitForCompositions(3, width);
    }
    const double iterations = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["call_ms"] = call / iterations;
    state.counters["suspended_ms"] = suspended / iterations;
    state.counters["usual_gap_ms"] = usual / iterations;
    pool.Destroy();
    host.pool = nullptr;
    processor.Destroy();
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK_CAPTURE(Multiplex, 1layer, Scene::kOneLayer)->Name("BM_Multiplex/1layer")->Args({1280, 720});
BENCHMARK_CAPTURE(Multiplex, 1layer_colour, Scene::kOneLayerColour)
    ->Name("BM_Multiplex/1layer_colour")
    ->Args({1280, 720});
BENCHMARK_CAPTURE(Multiplex, pip, Scene::kPictureInPicture)->Name("BM_Multiplex/pip")->Args({1280, 720});
BENCHMARK(OutputResize)
    ->Name("BM_OutputResize")
    ->Args({320, 240, 1920, 1080})
    ->Args({1920, 1080, 320, 240})
    ->Args({320, 240, 1280, 720})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
PZ_BENCH_MEMCPY(1920, 1080);
