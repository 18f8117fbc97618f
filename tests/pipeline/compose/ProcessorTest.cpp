// The processor around the composition: frame size, layer array, active layer, camera
// resolutions and snapshots.
#include <unistd.h>

#include <atomic>
#include <climits>
#include <future>
#include <optional>
#include <thread>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "pipeline/FileMapping.h"
#include "tests/pipeline/compose/ComposeFixture.h"

namespace composetest {
namespace {

using namespace std::chrono_literals;

TEST_F(ComposeTest, UnusableFrameSizesFallBackToTheDefault) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {0, 0, 320, 240},       {-5, 10, 320, 240}, {100000, 240, 320, 240}, {5000, 5000, 320, 240},
        {640, 0, 320, 240},     {1280, 720, 1280, 720}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        processor->SetFrameSize(c.width, c.height);
        const OutputSize size = processor->GetFrameSize();
        EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(Layer(0).GetPosition(), (RectLTRB{0, 0, c.expectedWidth, c.expectedHeight}));
    }
    EXPECT_EQ(host.suspendDepth, 0);
}

// A size whose frame no channel slot holds would have every frame refused by the channel: it
// is bounded by the slot, keeping its shape.
TEST_F(ComposeTest, SizesNoChannelSlotHoldsAreBoundedByTheSlot) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {3000, 2000, 2804, 1868}, {4096, 4096, 2288, 2288}, {2560, 2048, 2560, 2048}, {4096, 1, 4096, 1},
    };
    const std::string name = "PzComposeSlot" + std::to_string(getpid());
    CFileMapping channel;
    ASSERT_EQ(channel.Init(true, 0, name), 0);
    for (const Case& c : cases) {
        processor->SetFrameSize(c.width, c.height);
        const OutputSize size = processor->GetFrameSize();
        EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height;
        Frame frame(size.width, size.height);
        EXPECT_EQ(channel.SetMediaSample(0, size.width, size.height, frame.data(), frame.byteSize()), 0);
    }
    channel.Destroy();
    CFileMapping::RemoveObjects(name);
}

TEST(ProcessorSettings, DamagedLayerCountLoadsAtMostTwoLayers) {
    FakeHost host;
    host.profile.Open(host.folder.file("Profile.xml"), 1);
    host.profile.SetInt(CVideoProcessor::kSection, "LayerCount", 50);
    host.profile.SetInt(CVideoProcessor::kSection, "ActiveLayer", 1);
    CVideoProcessor processor(host);
    processor.Init();
    EXPECT_EQ(processor.GetLayerCount(), CVideoProcessor::kMaxLayers);
    EXPECT_EQ(processor.GetActiveLayerIndex(), 1);
    processor.Destroy();
}

// A stored active layer that names no layer (none stored, below the first, past the last) is
// held to one that does, with a log line, and the window is told: one without an active layer
// showed an empty list for the layer on air and stopped nothing. The end stores that layer.
TEST(ProcessorSettings, AStoredActiveLayerIsHeldToALayerThatExists) {
    struct Case {
        int layers;
        std::optional<int> stored;
        int active;
    } cases[] = {{1, std::nullopt, 0}, {1, -1, 0}, {1, 5, 0}, {1, INT_MIN, 0}, {2, 5, 1}, {2, -3, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, stored " + (c.stored ? std::to_string(*c.stored) : "none"));
        FakeHost host;
        host.profile.Open(host.folder.file("Profile.xml"), 1);
        host.profile.SetInt(CVideoProcessor::kSection, "LayerCount", c.layers);
        if (c.stored) host.profile.SetInt(CVideoProcessor::kSection, "ActiveLayer", *c.stored);
        ASSERT_TRUE(g_LogFile.Open(host.folder.file("error.log"), "w"));
        CVideoProcessor processor(host);
        processor.Init();
        g_LogFile.Close();
        EXPECT_EQ(processor.GetActiveLayerIndex(), c.active);
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back()[0], WM_ACTIVE_LAYER_CHANGED);
        EXPECT_EQ(host.messages.back()[1], c.active);
        const bool held = !c.stored || *c.stored != c.active;
        const std::string log = testsupport::ReadFile(host.folder.file("error.log"));
        EXPECT_EQ(log.find("; layer " + std::to_string(c.active) + " is made active.") != std::string::npos, held) << log;
        processor.SavePersistentSettings();
        EXPECT_EQ(host.profile.GetInt(CVideoProcessor::kSection, "ActiveLayer", -7), c.active);
        processor.Destroy();
    }
}

// Settings that name layers but hold no position for them (lost or never written) give each
// layer the whole frame, not a speck.
TEST(ProcessorSettings, ALayerWithoutAStoredPositionCoversTheFrame) {
    FakeHost host;
    host.profile.Open(host.folder.file("Profile.xml"), 1);
    host.profile.SetInt(CVideoProcessor::kSection, "LayerCount", 2);
    int32_t size[2] = {640, 480};
    host.profile.SetBinary(CVideoProcessor::kSection, "FrameSize", size, sizeof size);
    CVideoProcessor processor(host);
    processor.Init();
    ASSERT_EQ(processor.GetLayerCount(), 2);
    for (int index = 0; index < 2; ++index)
        EXPECT_EQ(processor.GetLayer(index)->GetPosition(), (RectLTRB{0, 0, 640, 480})) << index;
    processor.Destroy();
}

TEST_F(ComposeTest, FrameSizeChangeScalesTheLayers) {
    AddPip().SetPosition({0, 120, 160, 240});
    processor->SetFrameSize(640, 480);
    EXPECT_EQ(Layer(1).GetPosition(), (RectLTRB{0, 240, 320, 480}));
    Frame *work = nullptr, *picture = nullptr;
    Layer(1).LockImages(&work, &picture);
    EXPECT_EQ(picture->width(), 320);
    Layer(1).UnlockImages();
}

// A change of the frame size takes the layers' lock before the list's, as a layer's insertion
// and the frame pump's composition do: one that waits for the layers (held here as the pump
// holds them while it composes) holds the list meanwhile for nobody, and whoever asks for the
// list gets it.
TEST(ProcessorLockOrder, AResizeWaitingForTheLayersLeavesTheListFree) {
    class ResizeHost : public FakeHost {
    public:
        void SuspendFramePump(bool resume) override {
            if (!resume) resizing = true;
        }
        std::atomic<bool> resizing{false};
    } host;
    CVideoProcessor processor(host);
    processor.Init();
    processor.SetFrameSize(320, 240);  // a size to scale the layers from
    host.resizing = false;
    processor.LockLayers(1);
    std::thread resize([&] { processor.SetFrameSize(640, 360); });
    const bool resizing = testsupport::WaitUntil([&] { return host.resizing.load(); }, testsupport::Scaled(5s));
    std::atomic<bool> counted{false};
    std::thread reader([&] {
        processor.GetLayerCount();
        counted = true;
    });
    const bool listFree = testsupport::WaitUntil([&] { return counted.load(); }, testsupport::Scaled(2s));
    processor.LockLayers(0);
    resize.join();
    reader.join();
    EXPECT_TRUE(resizing) << "waited for the resize to begin";
    EXPECT_TRUE(listFree) << "the list was held by a resize waiting for the layers";
    EXPECT_EQ(processor.GetFrameSize().width, 640);
    processor.Destroy();
}

// A change of the frame size asks the cameras for their layers' new sizes only once the pump
// goes on and the processor's locks are free: a camera's graph is built again while the
// clients get frames (a composition made meanwhile ends), not while nobody gets any.
TEST(ProcessorFrameSize, CamerasAreAskedForTheNewSizeWhileThePumpComposes) {
    class CameraHost : public FakeHost {
    public:
        void AdjustCameraInputResolution(const std::string& name, int width, int height) override {
            FakeHost::AdjustCameraInputResolution(name, width, height);
            suspendedWhenAsked.push_back(suspendDepth);
            // What the pump does meanwhile, on a thread of its own.
            composition = std::async(std::launch::async, [this] {
                const OutputSize size = processor->GetFrameSize();
                Frame output(size.width, size.height);
                processor->Multiplex(output, {});
            });
            composedMeanwhile = composition.wait_for(testsupport::Scaled(2s)) == std::future_status::ready;
        }
        CVideoProcessor* processor = nullptr;
        std::vector<int> suspendedWhenAsked;
        std::future<void> composition;  // kept past the change, which may hold what it waits for
        bool composedMeanwhile = false;
    } host;
    host.camera = "Cam";  // layer 0 shows it
    CVideoProcessor processor(host);
    host.processor = &processor;
    processor.Init();
    processor.GetLayer(0)->SetPosition({0, 0, 320, 240});
    host.adjusted.clear();
    host.suspendedWhenAsked.clear();
    processor.SetFrameSize(640, 360);
    EXPECT_EQ(host.adjusted, std::vector<std::string>{"Cam 640x360"});
    EXPECT_EQ(host.suspendedWhenAsked, std::vector<int>{0}) << "the pump's suspensions when the camera was asked";
    EXPECT_TRUE(host.composedMeanwhile) << "a composition ended while the camera was asked";
    if (host.composition.valid()) host.composition.wait();
    processor.Destroy();
}

TEST_F(ComposeTest, ActiveLayerMessagesAndDeletion) {
    AddPip();
    host.messages.clear();
    EXPECT_EQ(processor->SetActiveLayer(0), 1);
    EXPECT_EQ(processor->SetActiveLayer(1), 1);
    EXPECT_EQ(processor->SetActiveLayer(1), 1);
    EXPECT_EQ(processor->SetActiveLayer(2), 0);
    const std::vector<std::vector<long long>> expected = {
        {WM_ACTIVE_LAYER_CHANGED, 0, 0}, {WM_ACTIVE_LAYER_CHANGED, 1, 0}, {WM_ACTIVE_LAYER_CHANGED, 1, 1}};
    EXPECT_EQ(host.messages, expected);

    processor->SetActiveLayer(0);
    CVideoLayer* remaining = processor->GetLayer(1);
    processor->DeleteLayer(0);
    EXPECT_EQ(processor->GetLayerCount(), 1);
    EXPECT_EQ(processor->GetLayer(0), remaining);
    EXPECT_EQ(processor->GetActiveLayerIndex(), 0);
    processor->DeleteLayer(5);  // logged and ignored
    EXPECT_EQ(processor->GetLayerCount(), 1);
    EXPECT_EQ(host.suspendDepth, 0);
}

TEST_F(ComposeTest, LayerAtPointPrefersTheTopLayer) {
    AddPip();  // (0, 120, 160, 240)
    EXPECT_EQ(processor->GetLayerAtPoint(10, 200), 1);
    EXPECT_EQ(processor->GetLayerAtPoint(200, 200), 0);
    EXPECT_EQ(processor->GetLayerAtPoint(160, 120), 0);
    EXPECT_EQ(processor->GetLayerAtPoint(-1, 10), -1);
    EXPECT_EQ(processor->GetLayerAtPoint(320, 10), -1);
}

TEST_F(ComposeTest, CamerasAreAskedForTheLargestLayerShowingThem) {
    struct Case {
        RectLTRB first, second;
        std::string expected;
    } cases[] = {
        {{0, 0, 320, 240}, {0, 0, 160, 120}, "Cam 320x240"},
        {{0, 0, 200, 100}, {0, 0, 100, 200}, "Cam 100x200"},
    };
    CVideoLayer& pip = AddPip();
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    ASSERT_EQ(pip.SetVideoSource(Camera("Cam")), 1);
    for (const Case& c : cases) {
        Layer(0).SetPosition(c.first);
        pip.SetPosition(c.second);
        host.adjusted.clear();
        processor->AdjustResolutionOfCamerasBeingUsed();
        EXPECT_EQ(host.adjusted, std::vector<std::string>{c.expected});
    }
}

TEST_F(ComposeTest, SnapshotOfTheNextComposition) {
    UseFrame(6, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Blank(0x00010203)), 1);
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        Frame output(6, 4);
        while (!stop) {
            processor->Multiplex(output, {});
            std::this_thread::sleep_for(2ms);
        }
    });
    std::unique_ptr<Frame> snapshot = processor->TakeSnapshot(0, 10s);
    stop = true;
    pump.join();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(RegionIs(snapshot->view(), {0, 0, 6, 4}, 1, 2, 3));
}

// The snapshot tells what a change of size does to its scene: a movie or an image alone in
// the frame is fitted between bars again (its proportions), a camera's picture or several
// layers are cut to the new shape (0 x 0).
TEST_F(ComposeTest, ASnapshotTellsThePictureItShowsBetweenBars) {
    struct Case {
        const char* what;
        int type;
        bool pictureInPicture;
        int fittedWidth, fittedHeight;
    };
    const Case cases[] = {
        {"movie", VideoSourceDesc::kMovies, false, 12, 9},
        {"image", VideoSourceDesc::kStillImages, false, 12, 9},
        {"camera", VideoSourceDesc::kCamera, false, 0, 0},
        {"movie under a picture in picture", VideoSourceDesc::kMovies, true, 0, 0},
    };
    Frame picture = Pattern(12, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseFrame(16, 9);
        ASSERT_EQ(Layer(0).SetVideoSource(c.type == VideoSourceDesc::kCamera ? Camera("Cam") : OfType(c.type)), 1);
        FakePlayList& playlist = PlayListOf(0, c.type);
        InputFrames frames;
        if (c.type == VideoSourceDesc::kStillImages) {
            playlist.image = &picture;
            playlist.Show({PlayListItemKind::kImage, "", 0}, PlaybackMode::kPaused);
        } else {
            const char* key = c.type == VideoSourceDesc::kCamera ? "Cam" : "FILE0";
            playlist.Show({c.type == VideoSourceDesc::kCamera ? PlayListItemKind::kCamera : PlayListItemKind::kMovie,
                           key, 0});
            frames[key] = &picture;
        }
        if (c.pictureInPicture) AddPip().SetVideoSource(Blank(0));
        std::atomic<bool> stop{false};
        std::thread pump([&] {
            Frame output(16, 9);
            while (!stop) {
                processor->Multiplex(output, frames);
                std::this_thread::sleep_for(2ms);
            }
        });
        OutputSize fitted{-1, -1};
        const std::unique_ptr<Frame> snapshot = processor->TakeSnapshot(0, 10s, &fitted);
        stop = true;
        pump.join();
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(std::pair(fitted.width, fitted.height), std::pair(c.fittedWidth, c.fittedHeight));
        if (c.pictureInPicture) processor->DeleteLayer(1);
    }
}

TEST_F(ComposeTest, SnapshotWithoutCompositionTimesOut) {
    EXPECT_EQ(processor->TakeSnapshot(0, 50ms), nullptr);
    EXPECT_EQ(processor->TakeSnapshot(2), nullptr);
    Frame output;
    Compose(output);  // a late composition serves no stale request
    EXPECT_EQ(processor->TakeSnapshot(0, 50ms), nullptr);
}

TEST_F(ComposeTest, SnapshotFromTheChannel) {
    const std::string name = "PzComposeTest" + std::to_string(getpid());
    CFileMapping server;
    ASSERT_EQ(server.Init(true, 0, name), 0);
    host.channel = &server;
    EXPECT_EQ(processor->TakeSnapshot(1), nullptr);  // nothing written yet
    const Frame frame = Pattern(10, 6);
    ASSERT_EQ(server.SetMediaSample(0, 10, 6, frame.data(), frame.byteSize()), 0);
    std::unique_ptr<Frame> snapshot = processor->TakeSnapshot(1);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(RegionEquals(snapshot->view(), {0, 0, 10, 6}, frame.view(), 0, 0));
    host.channel = nullptr;
    server.Destroy();
    CFileMapping::RemoveObjects(name);
}

}  // namespace
}  // namespace composetest
