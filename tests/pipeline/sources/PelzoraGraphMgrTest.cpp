#include "pipeline/PelzoraGraphMgr.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "app/Messages.h"
#include "app/Utilities.h"
#include "pipeline/FileMapping.h"
#include "pipeline/GraphMgr.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

using namespace sourcestest;
using namespace std::chrono_literals;

namespace {

// Stands in for the video processor: records which inputs each composition received and at
// which size, and paints the output grey level `fill` (0 leaves it as the pump made it).
class FakeComposer : public IFrameComposer {
public:
    std::atomic<int> width{320}, height{240};
    std::atomic<bool> paused{false};
    std::atomic<int> fill{0};
    std::atomic<int> ticks{0};
    std::atomic<int> composeMs{0};  // how long a composition holds the grabbers
    std::atomic<bool> square{false};  // a white square, a third of the height, in the middle

    OutputSize GetFrameSize() override { return {width, height}; }
    void Multiplex(const FrameView& output, const InputFrames& frames) override {
        std::map<std::string, OutputSize> seen;
        for (const auto& [key, input] : frames) seen[key] = {input.width(), input.height()};
        *seen_.lock() = std::move(seen);
        if (fill) output.mat().setTo(cv::Scalar(fill, fill, fill));
        if (square) {
            const int side = output.height() / 3;
            output.mat()(cv::Rect(output.width() / 2 - side / 2, output.height() / 2 - side / 2, side, side))
                .setTo(cv::Scalar::all(255));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(composeMs));
        ++ticks;
    }
    bool IsVideoPaused() override { return paused; }
    bool ComposesQuickly() override { return quick; }
    std::atomic<bool> quick{true};

    std::map<std::string, OutputSize> Seen() { return *seen_.lock(); }
    // Waits until a composition received `key` at the given size (0x0: at any size).
    bool WaitForInput(const std::string& key, int w = 0, int h = 0) {
        return PumpUntil([&] {
            auto seen = Seen();
            auto found = seen.find(key);
            return found != seen.end() && (w == 0 || (found->second.width == w && found->second.height == h));
        }, 10s);
    }
    // Waits for `count` more compositions.
    bool WaitForTicks(int count) {
        int target = ticks + count;
        return PumpUntil([&] { return ticks >= target; }, 10s);
    }

private:
    Guarded<std::map<std::string, OutputSize>> seen_;
};

// A camera that can be unplugged: its source element can no longer be made.
class UnpluggableMoniker : public TestPatternMoniker {
public:
    UnpluggableMoniker() : TestPatternMoniker({{"video/x-raw", 160, 120}, {"video/x-raw", 320, 240}}, "/dev/video7") {}
    GstElement* CreateSourceElement() const override {
        if (whileMade) whileMade();
        lastSource = unplugged ? nullptr : TestPatternMoniker::CreateSourceElement();
        return lastSource;
    }
    // Makes the running camera report an error as a driver would.
    void PostError(GQuark domain, int code) const {
        GError* error = g_error_new_literal(domain, code, "test error");
        gst_element_post_message(lastSource, gst_message_new_error(GST_OBJECT(lastSource), error, nullptr));
        g_error_free(error);
    }
    std::atomic<bool> unplugged{false};
    mutable GstElement* lastSource = nullptr;  // owned by its graph
    std::function<void()> whileMade;  // runs as a graph opens the camera
};

class GraphPool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder;
        movie_ = MakeMovie(folder_->path(), "clip.mp4", 3, true);
        shortMovie_ = MakeMovie(folder_->path(), "short.mp4", 0.5, false);
        tinyMovie_ = MakeMovie(folder_->path(), "tiny.mp4", 1, true, 160, 120, "libx264 -preset veryfast");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { pool_.Init(&composer_, nullptr, window_.handle(), 0); }

    static testsupport::TempFolder* folder_;
    static std::string movie_, shortMovie_, tinyMovie_;
    FakeComposer composer_;
    CPelzoraGraphMgr pool_;
    FunctionMessageTarget window_{[this](Message& message) {
        if (message.id == WM_GRAPHNOTIFY) pool_.OnGraphNotify();
        return LResult(0);
    }};
    std::shared_ptr<UnpluggableMoniker> camera_ = std::make_shared<UnpluggableMoniker>();
};
testsupport::TempFolder* GraphPool::folder_ = nullptr;
std::string GraphPool::movie_, GraphPool::shortMovie_, GraphPool::tinyMovie_;

TEST_F(GraphPool, CameraSharedByTwoUsersHasOneGraphUntilBothReleaseIt) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_EQ(pool_.AddCameraInput("Cam", camera_, 160, 120), kOk);
    ASSERT_TRUE(composer_.WaitForInput("Cam", 160, 120));
    EXPECT_EQ(pool_.AddCameraInput("Cam", camera_, 100, 100), 1);  // smaller: same graph
    EXPECT_EQ(composer_.Seen().size(), 1u);
    // A larger size rebuilds the graph while the pump runs.
    EXPECT_EQ(pool_.AddCameraInput("Cam", camera_, 320, 240), 1);
    EXPECT_TRUE(composer_.WaitForInput("Cam", 320, 240));

    std::string shown;
    CGraphMgr::SetCameraPropertiesPresenter([&](WindowHandle, const std::string& caption, const std::string& path) {
        shown = caption + " " + path;
        return true;
    });
    EXPECT_EQ(pool_.ShowCameraProperties("Cam", 0), kOk);
    CGraphMgr::SetCameraPropertiesPresenter(nullptr);
    EXPECT_EQ(shown, "Cam /dev/video7");

    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kOk);
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kOk);
    ASSERT_TRUE(composer_.WaitForTicks(2));
    EXPECT_EQ(composer_.Seen().count("Cam"), 1u);  // the last user still has it
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kOk);
    ASSERT_TRUE(composer_.WaitForTicks(2));
    EXPECT_TRUE(composer_.Seen().empty());
    EXPECT_FALSE(pool_.SetInputState("Cam", 2));
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kFail);
}

TEST_F(GraphPool, GraphsAreReplacedAndRemovedWhileThePumpComposes) {
    composer_.composeMs = 15;
    ASSERT_EQ(pool_.SetActive(true), 1);
    std::string key;
    ASSERT_EQ(pool_.AddFileInput(movie_, key, -10000), kOk);
    ASSERT_EQ(pool_.AddCameraInput("Cam", camera_, 160, 120), kOk);
    for (OutputSize size : {OutputSize{320, 240}, OutputSize{160, 120}, OutputSize{320, 240}}) {
        SCOPED_TRACE(size.width);
        ASSERT_TRUE(pool_.AdjustCameraInputResolution("Cam", size.width, size.height));
        EXPECT_TRUE(composer_.WaitForInput("Cam", size.width, size.height));
        ASSERT_TRUE(pool_.SetInputState(key, 1));
        ASSERT_TRUE(pool_.SetInputState(key, 2));
    }
    EXPECT_EQ(pool_.DeleteFileInput(key), kOk);
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kOk);
    ASSERT_TRUE(composer_.WaitForTicks(2));
    EXPECT_TRUE(composer_.Seen().empty());
}

// A camera's new size is built while the pump goes on: only taking the old graph out of the
// pool stops it, so the output keeps coming while the camera is opened again.
TEST_F(GraphPool, ACameraIsBuiltAgainAtANewSizeWhileThePumpComposes) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_EQ(pool_.AddCameraInput("Cam", camera_, 160, 120), kOk);
    ASSERT_TRUE(composer_.WaitForInput("Cam", 160, 120));
    bool composed = false;
    camera_->whileMade = [&] {
        const int target = composer_.ticks + 2;
        composed = testsupport::WaitUntil([&] { return composer_.ticks >= target; }, 2s);
    };
    ASSERT_TRUE(pool_.AdjustCameraInputResolution("Cam", 320, 240));
    camera_->whileMade = nullptr;
    EXPECT_TRUE(composed) << "two compositions while the camera's new graph was built";
    EXPECT_TRUE(composer_.WaitForInput("Cam", 320, 240));
}

TEST_F(GraphPool, CameraErrorsAreReportedAsLostDeviceOrFailure) {
    struct Case {
        GQuark domain;
        int code;
        bool lost, failed;
    };
    for (Case c : {Case{GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, true, false},
                   Case{GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, false, true}}) {
        SCOPED_TRACE(c.lost ? "resource error" : "stream error");
        std::atomic<int> sourcesChanged{0};
        FunctionMessageTarget mainWindow([&](Message& message) {
            if (message.id == WM_SOURCES_CHANGED && message.wParam == 1) ++sourcesChanged;
            return LResult(0);
        });
        CPelzoraGraphMgr pool;
        FunctionMessageTarget helper([&](Message& message) {
            if (message.id == WM_GRAPHNOTIFY) pool.OnGraphNotify();
            return LResult(0);
        });
        pool.Init(&composer_, nullptr, helper.handle(), mainWindow.handle());
        ASSERT_EQ(pool.SetActive(true), 1);
        ASSERT_EQ(pool.AddCameraInput("Cam", camera_, 320, 240), kOk);
        camera_->PostError(c.domain, c.code);
        EXPECT_TRUE(PumpUntil([&] { return sourcesChanged > 0 || pool.IsInputFailed("Cam"); }, 10s));
        EXPECT_EQ(sourcesChanged > 0, c.lost);
        EXPECT_EQ(pool.IsInputFailed("Cam"), c.failed);
        pool.Destroy();
    }
}

TEST_F(GraphPool, InvalidOrUnbuildableCamerasAreRefused) {
    EXPECT_EQ(pool_.AddCameraInput("", camera_, 320, 240), kFail);
    EXPECT_EQ(pool_.AddCameraInput("Cam", nullptr, 320, 240), kFail);
    EXPECT_EQ(pool_.AddCameraInput("Cam", camera_, 0, 240), kFail);
    EXPECT_EQ(pool_.AddCameraInput("Cam", camera_, 320, -1), kFail);
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kFail);  // nothing was stored

    ASSERT_EQ(pool_.SetActive(true), 1);
    camera_->unplugged = true;
    EXPECT_EQ(pool_.AddCameraInput("Cam", camera_, 320, 240), kFail);
    EXPECT_EQ(pool_.ReleaseCameraInput("Cam"), kFail);
}

TEST_F(GraphPool, CameraThatCannotBeRebuiltIsReportedFailed) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_EQ(pool_.AddCameraInput("Cam", camera_, 320, 240), kOk);
    ASSERT_EQ(pool_.SetActive(false), 1);
    camera_->unplugged = true;
    ASSERT_EQ(pool_.SetActive(true), 1);
    EXPECT_TRUE(pool_.IsInputFailed("Cam"));
    EXPECT_FALSE(pool_.AdjustCameraInputResolution("Cam", 160, 120));
    camera_->unplugged = false;
    EXPECT_TRUE(pool_.AdjustCameraInputResolution("Cam", 160, 120));
    EXPECT_FALSE(pool_.IsInputFailed("Cam"));
    EXPECT_TRUE(composer_.WaitForInput("Cam", 160, 120));
    EXPECT_FALSE(pool_.AdjustCameraInputResolution("Nobody", 160, 120));
}

TEST_F(GraphPool, FileKeysCountUpAndAreNeverReused) {
    std::string first, second, third;
    ASSERT_EQ(pool_.AddFileInput(movie_, first, -2000), kOk);
    ASSERT_EQ(pool_.AddFileInput(movie_, second, -2000), kOk);
    EXPECT_EQ(first, "FILE0");
    EXPECT_EQ(second, "FILE1");
    EXPECT_EQ(pool_.DeleteFileInput("FILE0"), kFail);  // inactive: the input goes, there was no graph
    EXPECT_EQ(pool_.DeleteFileInput("FILE0"), kFail);
    ASSERT_EQ(pool_.AddFileInput(movie_, third, -2000), kOk);
    EXPECT_EQ(third, "FILE2");
}

TEST_F(GraphPool, DeactivatingAndActivatingKeepsAPausedMovieWhereItWas) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    std::string key;
    ASSERT_EQ(pool_.AddFileInput(movie_, key, -2000), kOk);
    ASSERT_TRUE(composer_.WaitForInput(key, 320, 240));
    EXPECT_NEAR(double(pool_.GetInputDuration(key)), 3000, 100);
    ASSERT_TRUE(pool_.SetInputState(key, 1));
    ASSERT_EQ(pool_.SetInputPosition(key, 1500), 1);
    ASSERT_EQ(pool_.SetInputVolume(key, -4000), 1);
    EXPECT_EQ(pool_.SetInputVolume(key, 10), 0);

    ASSERT_EQ(pool_.SetActive(false), 1);
    int volume = 0;
    EXPECT_EQ(pool_.GetInputVolume(key, volume), 0);
    EXPECT_EQ(volume, -10000);
    EXPECT_NEAR(double(pool_.GetInputPosition(key)), 1500, 100);  // where its graph will be built
    EXPECT_EQ(pool_.SetActive(false), 1);  // no change, nothing suspended twice

    ASSERT_EQ(pool_.SetActive(true), 1);
    EXPECT_FALSE(pool_.IsInputFailed(key));
    ASSERT_EQ(pool_.GetInputVolume(key, volume), 1);
    EXPECT_EQ(volume, -4000);
    EXPECT_NEAR(double(pool_.GetInputPosition(key)), 1500, 100);
    ASSERT_TRUE(composer_.WaitForTicks(5));  // still paused: the position does not move
    EXPECT_NEAR(double(pool_.GetInputPosition(key)), 1500, 100);
    ASSERT_TRUE(pool_.SetInputState(key, 2));
    EXPECT_TRUE(PumpUntil([&] { return pool_.GetInputPosition(key) > 1700; }, 10s));
}

// A movie added at a place starts there, whether its graph is built at once or at the next
// activation, paused or running; a place past its end (3 s) starts it from its beginning.
TEST_F(GraphPool, AMovieStartsAtItsPlaceHeldToItsLength) {
    const struct {
        bool builtAtOnce;
        int runState;
        int64_t place, expected;
    } cases[] = {
        {true, kGraphPaused, 1500, 1500},  {false, kGraphPaused, 1500, 1500}, {true, kGraphRunning, 1500, 1500},
        {false, kGraphRunning, 1500, 1500}, {true, kGraphPaused, 3500, 0},    {false, kGraphRunning, 60000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "place " << c.place << (c.builtAtOnce ? ", built at once" : ", built later")
                                        << ", run state " << c.runState);
        ASSERT_EQ(pool_.SetActive(c.builtAtOnce), 1);
        std::string key;
        ASSERT_EQ(pool_.AddFileInput(movie_, key, -2000, c.runState, c.place), kOk);
        ASSERT_EQ(pool_.SetActive(true), 1);
        const int64_t position = pool_.GetInputPosition(key);
        EXPECT_GE(position, c.expected - 100);
        EXPECT_LT(position, c.expected + (c.runState == kGraphRunning ? 1000 : 100));
        EXPECT_EQ(pool_.DeleteFileInput(key), kOk);
    }
}

TEST_F(GraphPool, EndedAndBrokenMoviesAreReported) {
    std::string broken = folder_->file("broken.mp4");
    testsupport::WriteFile(broken, testsupport::ReadFile(movie_).substr(0, 2000));
    std::string waiting;
    ASSERT_EQ(pool_.AddFileInput(broken, waiting, 0), kOk);  // recorded only while inactive

    ASSERT_EQ(pool_.SetActive(true), 1);
    EXPECT_TRUE(pool_.IsInputFailed(waiting));
    std::string refused;
    EXPECT_EQ(pool_.AddFileInput(broken, refused, 0), kFail);
    EXPECT_TRUE(refused.empty());

    std::string key;
    ASSERT_EQ(pool_.AddFileInput(shortMovie_, key, 0), kOk);
    EXPECT_TRUE(PumpUntil([&] { return pool_.IsInputEnded(key); }, 10s));
    EXPECT_FALSE(pool_.IsInputFailed(key));
    EXPECT_EQ(pool_.ResetInputEnded(key), 1);
    EXPECT_EQ(pool_.ResetInputEnded(key), 0);
    EXPECT_EQ(pool_.DeleteFileInput(key), kOk);
    EXPECT_EQ(pool_.DeleteFileInput(waiting), kFail);  // it never had a graph
    EXPECT_FALSE(pool_.IsInputFailed(waiting));
}

// A playlist of clips looping all day replaces the movie on air by the next one every few
// seconds, as here: the old input goes, the new one comes, its first picture is composed.
// What the first switches left open stays all there is, however many follow.
TEST_F(GraphPool, MovieSwitchesGiveBackEveryDescriptorAndGraph) {
    constexpr int kWarmUp = 10, kSwitches = 200, kCheckEvery = 50;
    constexpr size_t kSlack = 6;
    ASSERT_EQ(pool_.SetActive(true), 1);
    std::string onAir;
    HeldResources base;
    for (int i = 1; i <= kSwitches; ++i) {
        if (!onAir.empty()) {
            ASSERT_EQ(pool_.DeleteFileInput(onAir), kOk) << "switch " << i;
        }
        ASSERT_EQ(pool_.AddFileInput(tinyMovie_, onAir, -2000), kOk) << "switch " << i;
        ASSERT_TRUE(composer_.WaitForInput(onAir)) << "the picture of switch " << i;
        if (i == kWarmUp) base = CurrentlyHeld();
        if (i > kWarmUp && i % kCheckEvery == 0) {
            ASSERT_EQ(GrowthSince(base, kSlack), "") << "after " << i << " switches";
        }
    }
}

TEST_F(GraphPool, OperationsOnUnknownKeysGiveNeutralResults) {
    int volume = 0;
    EXPECT_EQ(pool_.GetInputVolume("FILE9", volume), 0);
    EXPECT_EQ(volume, -10000);
    EXPECT_EQ(pool_.SetInputVolume("FILE9", -100), 0);
    EXPECT_EQ(pool_.GetInputDuration("FILE9"), 0);
    EXPECT_EQ(pool_.SetInputPosition("FILE9", 10), 0);
    EXPECT_FALSE(pool_.SetInputState("FILE9", 2));
    EXPECT_EQ(pool_.ShowCameraProperties("Cam", 0), kFail);
    EXPECT_EQ(pool_.DeleteFileInput("FILE9"), kFail);
}

class GraphPoolChannel : public GraphPool {
protected:
    void SetUp() override {
        name_ = "PzPoolTest" + std::to_string(getpid());
        ASSERT_EQ(server_.Init(true, 0, name_), 0);
        ASSERT_EQ(client_.Init(false, 0, name_), 0);
        pool_.Init(&composer_, &server_, window_.handle(), 0);
    }
    void TearDown() override {
        pool_.Destroy();
        client_.Destroy();
        server_.Destroy();
        CFileMapping::RemoveObjects(name_);
    }
    // Slot 0 as a client reads it: size and the grey level of its first pixel, or -1.
    int ReadSlot(int& width, int& height) {
        MediaSampleDesc desc{};
        if (client_.LockMediaSample(0, desc) != 0) return -1;
        std::vector<uint8_t> pixels(size_t(desc.dataSize));
        int read = client_.GetMediaSampleData(0, pixels.data(), pixels.size(), {}, 0, 0);
        client_.UnlockMediaSample(0);
        width = desc.width;
        height = desc.height;
        return read == 0 && !pixels.empty() ? pixels[0] : -1;
    }
    std::vector<uint8_t> SlotPixels() {
        MediaSampleDesc desc{};
        if (client_.LockMediaSample(0, desc) != 0) return {};
        std::vector<uint8_t> pixels(size_t(std::max(desc.dataSize, 0)));
        const int read = client_.GetMediaSampleData(0, pixels.data(), pixels.size(), {}, 0, 0);
        client_.UnlockMediaSample(0);
        return read == 0 ? pixels : std::vector<uint8_t>();
    }
    // The box of the slot's pixels whose first byte is above `above`, for a slot of w x h
    // (empty, and a failure, when the slot holds another size).
    RectLTRB BrightBoxInSlot(int w, int h, int above) {
        std::vector<uint8_t> pixels = SlotPixels();
        RectLTRB box{w, h, 0, 0};
        EXPECT_EQ(pixels.size(), size_t(FrameStride(w)) * h) << "the slot's size";
        if (pixels.size() != size_t(FrameStride(w)) * h) return {};
        const FrameView slot(pixels.data(), w, h, FrameStride(w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (slot.row(y)[3 * x] > above) {
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
    bool WaitForSlot(int grey, int w, int h) {
        return PumpUntil([&] {
            int width = 0, height = 0;
            return ReadSlot(width, height) == grey && width == w && height == h;
        }, 10s);
    }

    std::string name_;
    CFileMapping server_, client_;
};

TEST_F(GraphPoolChannel, PumpWritesTheOutputIntoSlotZeroUnlessPaused) {
    EXPECT_EQ(pool_.LockOutputFrame(), nullptr);
    composer_.width = 64;
    composer_.height = 48;
    ASSERT_EQ(pool_.SetActive(true), 1);
    EXPECT_TRUE(WaitForSlot(0, 64, 48));  // no source: black of the processor's size

    composer_.fill = 90;
    EXPECT_TRUE(WaitForSlot(90, 64, 48));
    composer_.paused = true;
    ASSERT_TRUE(composer_.WaitForTicks(2));
    composer_.fill = 150;
    ASSERT_TRUE(composer_.WaitForTicks(3));  // composition goes on ...
    int width = 0, height = 0;
    EXPECT_EQ(ReadSlot(width, height), 90);  // ... but nothing new reaches the channel
    Frame* output = pool_.LockOutputFrame();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->data()[0], 90) << "the preview shows the frozen picture the client gets";
    pool_.UnlockOutputFrame();

    composer_.paused = false;
    composer_.width = 32;
    composer_.height = 24;
    EXPECT_TRUE(WaitForSlot(150, 32, 24));
}

// Paused, a client of another shape connects: the output changes size, and the slot gets the
// first composition made at the new size (the compositor keeps its sources' pictures while
// paused and draws its looks at that size), never the older picture scaled; it then stays
// while the compositions go on, in the slot and in the preview alike. Back at the first size,
// a composition made there again.
TEST_F(GraphPoolChannel, APausedOutputHoldsTheFirstCompositionAtEachNewSize) {
    composer_.width = 64;
    composer_.height = 48;
    composer_.fill = 90;
    composer_.square = true;
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_TRUE(WaitForSlot(90, 64, 48));
    composer_.paused = true;
    ASSERT_TRUE(composer_.WaitForTicks(2));

    struct Size {
        int width, height, fill;
    } sizes[] = {{128, 72, 150}, {64, 48, 60}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        pool_.SuspendResume(false);  // as the processor changes the size
        composer_.width = size.width;
        composer_.height = size.height;
        composer_.fill = size.fill;
        pool_.SuspendResume(true);
        ASSERT_TRUE(WaitForSlot(size.fill, size.width, size.height)) << "the composition at the new size";
        const RectLTRB square = BrightBoxInSlot(size.width, size.height, 200);
        EXPECT_EQ(square.height(), size.height / 3) << "drawn at this size, not scaled";
        composer_.fill = 30;  // what the compositions make from now on is not shown
        ASSERT_TRUE(composer_.WaitForTicks(2));
        int width = 0, height = 0;
        EXPECT_EQ(ReadSlot(width, height), size.fill);
        const std::vector<uint8_t> pixels = SlotPixels();
        Frame* output = pool_.LockOutputFrame();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->width(), size.width);
        EXPECT_EQ(output->byteSize(), pixels.size());
        EXPECT_EQ(std::memcmp(output->data(), pixels.data(), pixels.size()), 0) << "the preview shows the slot's picture";
        pool_.UnlockOutputFrame();
    }
    composer_.paused = false;
    EXPECT_TRUE(WaitForSlot(30, 64, 48));
}

// While nobody watches the output, quick compositions are made straight in the slot, over
// the last composition, which the slot then holds; the output is not lent meanwhile (it holds
// an older picture). A slow or paused composition goes through the output as before, and the
// slot is used again only once it holds the last composition. An output watched again first
// takes the slot's frame back, so the next composition builds on it.
TEST_F(GraphPoolChannel, UnwatchedQuickCompositionsAreMadeInTheSlot) {
    composer_.width = 64;
    composer_.height = 48;
    composer_.fill = 90;
    pool_.WatchOutput(false);
    ASSERT_EQ(pool_.SetActive(true), 1);
    EXPECT_TRUE(WaitForSlot(90, 64, 48));

    composer_.quick = false;
    composer_.fill = 120;
    EXPECT_TRUE(WaitForSlot(120, 64, 48));
    composer_.paused = true;
    composer_.fill = 200;
    ASSERT_TRUE(composer_.WaitForTicks(3));
    int width = 0, height = 0;
    EXPECT_EQ(ReadSlot(width, height), 120);  // paused: composed, not handed on

    composer_.fill = 0;  // compositions now leave their target as they find it
    composer_.quick = true;
    composer_.paused = false;
    EXPECT_TRUE(WaitForSlot(200, 64, 48));  // built on the paused composition, not on the slot's

    composer_.fill = 150;
    EXPECT_TRUE(WaitForSlot(150, 64, 48));
    ASSERT_TRUE(composer_.WaitForTicks(2));
    EXPECT_EQ(pool_.LockOutputFrame(), nullptr);

    composer_.fill = 0;
    pool_.WatchOutput(true);
    ASSERT_TRUE(composer_.WaitForTicks(2));
    Frame* output = pool_.LockOutputFrame();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->data()[0], 150);
    pool_.UnlockOutputFrame();
    EXPECT_TRUE(WaitForSlot(150, 64, 48));
}

TEST_F(GraphPoolChannel, SuspensionsNestAndStopThePump) {
    pool_.SuspendResume(true);  // inactive: nothing starts
    pool_.SuspendResume(false);
    EXPECT_EQ(composer_.ticks, 0);
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_TRUE(composer_.WaitForTicks(1));
    pool_.SuspendResume(false);
    pool_.SuspendResume(false);
    int stoppedAt = composer_.ticks;
    pool_.SuspendResume(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(composer_.ticks, stoppedAt);  // one suspension is still open
    pool_.SuspendResume(true);
    EXPECT_TRUE(composer_.WaitForTicks(2));
    pool_.Destroy();
    stoppedAt = composer_.ticks;
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(composer_.ticks, stoppedAt);
    EXPECT_FALSE(pool_.IsActive());
}

}  // namespace
