// Per-frame cost of the composition at 1280 x 720 on one thread: one camera layer with no
// effect, the same with brightness and contrast set (the colour table path), and a camera with
// a blank picture-in-picture layer. The camera frame is prepared once, as the grabber would
// hand it over; the ratios are against BM_Memcpy/1280/720 from the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <opencv2/core/utility.hpp>

#include "app/XmlProfile.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/IVideoProcessorHost.h"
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
    void SuspendFramePump(bool) override {}
    void AdjustCameraInputResolution(const std::string&, int, int) override {}
    void DestroyGraphPool() override {}
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}
    std::unique_ptr<ILayerPlaylist> CreatePlayList(CVideoLayer&, int, const std::string&) override {
        return std::make_unique<LivePlayList>();
    }

private:
    std::string folder_;
    CXmlProfile profile_;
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

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK_CAPTURE(Multiplex, 1layer, Scene::kOneLayer)->Name("BM_Multiplex/1layer")->Args({1280, 720});
BENCHMARK_CAPTURE(Multiplex, 1layer_colour, Scene::kOneLayerColour)
    ->Name("BM_Multiplex/1layer_colour")
    ->Args({1280, 720});
BENCHMARK_CAPTURE(Multiplex, pip, Scene::kPictureInPicture)->Name("BM_Multiplex/pip")->Args({1280, 720});
