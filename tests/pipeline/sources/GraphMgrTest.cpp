#include "pipeline/GraphMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "pipeline/AviCoder.h"
#include "pipeline/SampleGrabber.h"
#include "pipeline/decoder/AvVideoDecoder.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

using namespace sourcestest;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kSecond = 10'000'000;  // in the graph's 100-ns units

// Restores the system's device list when a test that replaced it ends.
struct FakeDeviceList {
    explicit FakeDeviceList(std::vector<VideoDeviceEntry> entries) {
        CGraphMgr::SetVideoDeviceSource(std::make_shared<FakeDeviceSource>(std::move(entries)));
    }
    ~FakeDeviceList() { CGraphMgr::SetVideoDeviceSource(nullptr); }
};

VideoDeviceEntry Entry(const std::string& name, const std::string& key = {}) {
    return {name, key, std::make_shared<TestPatternMoniker>(std::vector<VideoCaptureFormat>{{"video/x-raw", 320, 240}})};
}

// Waits for the grabber's first frame and returns a copy of it.
Frame WaitForFrame(IMySampleGrabber* grabber, std::chrono::milliseconds timeout = 5s) {
    Frame copy;
    PumpUntil([&] {
        Frame* frame = grabber->LockImage();
        if (!frame) return false;
        copy = frame->clone();
        grabber->UnlockImage();
        return true;
    }, timeout);
    return copy;
}

std::vector<long> DrainEvents(CGraphMgr& graph) {
    std::vector<long> codes;
    GraphEvent event;
    while (graph.GetEvent(event)) codes.push_back(event.code);
    return codes;
}

}  // namespace

TEST(GraphMgrDevices, DuplicateNamesAreNumberedAndNamelessOrRepeatedDevicesLeftOut) {
    FakeDeviceList devices({Entry("Cam"), Entry("Other", "/dev/video4"), Entry(""), Entry("Cam"),
                            Entry("Other", "/dev/video4"), Entry("Cam")});
    std::vector<VideoInputDevice> list{{"stale", nullptr}};
    ASSERT_EQ(CGraphMgr::EnumerateVideoInputDevices(list), kOk);
    std::vector<std::string> names;
    for (auto& device : list) names.push_back(device.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Cam", "Other", "Cam #2", "Cam #3"}));
}

TEST(GraphMgrDevices, EmptyDeviceListIsNoFailure) {
    FakeDeviceList devices({});
    std::vector<VideoInputDevice> list;
    EXPECT_EQ(CGraphMgr::EnumerateVideoInputDevices(list), kOk);
    EXPECT_TRUE(list.empty());
}

TEST(GraphMgrCamera, NearestOfferedFormatIsChosen) {
    struct Case {
        std::vector<VideoCaptureFormat> offered;
        int width, height;
        int expectWidth, expectHeight;
    };
    const std::vector<Case> cases = {
        {{{"video/x-raw", 640, 480}, {"video/x-raw", 1024, 768}}, 800, 600, 640, 480},
        {{{"video/x-raw", 640, 480}, {"video/x-raw", 1024, 768}, {"video/x-raw", 1024, 768}}, 1024, 768, 1024, 768},
        // Same distance: the first listed wins.
        {{{"video/x-raw", 330, 240}, {"video/x-raw", 310, 240}}, 320, 240, 330, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CGraphMgr graph;
        VideoInputDevice camera = MakeTestCamera("Cam", c.offered);
        ASSERT_EQ(graph.CreateFrameGrabbingGraph(&camera, {}, -10000, 0, c.width, c.height), kOk);
        int width = 0, height = 0;
        ASSERT_EQ(graph.GetCameraResolution(width, height), kOk);
        EXPECT_EQ(width, c.expectWidth);
        EXPECT_EQ(height, c.expectHeight);
    }
}

TEST(GraphMgrCamera, BuiltGraphDeliversNothingUntilRunThenUprightFramesAtChosenSize) {
    CGraphMgr graph;
    VideoInputDevice camera = MakeTestCamera("Cam", {{"video/x-raw", 160, 120}, {"video/x-raw", 320, 240}});
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(&camera, {}, -10000, 0, 300, 200), kOk);
    EXPECT_EQ(graph.GetFilterGraphState(), kGraphStopped);
    std::this_thread::sleep_for(200ms);
    ASSERT_NE(graph.GetSampleGrabber(), nullptr);
    EXPECT_EQ(graph.GetSampleGrabber()->LockImage(), nullptr);

    ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
    EXPECT_EQ(graph.GetFilterGraphState(), kGraphRunning);
    Frame frame = WaitForFrame(graph.GetSampleGrabber());
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    // Colour bars: light grey at the top left of the picture, dark blue at its bottom left.
    Bgr top = PixelFromTop(frame.view(), 5, 5), bottom = PixelFromTop(frame.view(), 5, 235);
    EXPECT_GT(top.r, 150);
    EXPECT_GT(top.g, 150);
    EXPECT_LT(bottom.r, 60);
    EXPECT_GT(bottom.b, bottom.r);
    int width = 0, height = 0;
    EXPECT_EQ(graph.GetCameraResolution(width, height), kOk);
    EXPECT_EQ(width, 320);

    EXPECT_EQ(graph.SetFilterGraphState(kGraphStopped), kOk);
    EXPECT_EQ(graph.GetFilterGraphState(), kGraphStopped);
    EXPECT_EQ(graph.SetFilterGraphState(3), kFail);
}

TEST(GraphMgrCamera, OperationsOnAnEmptyGraphGiveNeutralResults) {
    CGraphMgr graph;
    EXPECT_EQ(graph.SetFilterGraphState(kGraphRunning), 1);
    EXPECT_EQ(graph.GetFilterGraphState(), kGraphStopped);
    EXPECT_EQ(graph.GetSampleGrabber(), nullptr);
    EXPECT_EQ(graph.GetVolume(), -10000);
    EXPECT_EQ(graph.SetVolume(-100), 0);
    EXPECT_EQ(graph.GetDuration(), 0);
    EXPECT_EQ(graph.SetCurrentPosition(kSecond), 0);
    EXPECT_EQ(graph.ShowCameraProperties(0), 0);
    int width = 1, height = 1;
    EXPECT_EQ(graph.GetCameraResolution(width, height), kFail);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(graph.CreateFrameGrabbingGraph(nullptr, {}, 0, 0, 0, 0), kFail);
    EXPECT_EQ(graph.CreateCaptureGraph(nullptr, {}, false, 0, 0), kOk);
    EXPECT_EQ(graph.GetIVideoWindow(), nullptr);
}

class GraphMgrMovie : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder;
        movie_ = MakeMovie(folder_->path(), "clip.mp4", 3, true);
        silentMovie_ = MakeMovie(folder_->path(), "silent.mp4", 1, false);
        // Decoded by the program's own decoder, the other by GStreamer's.
        h264Movie_ = MakeMovie(folder_->path(), "clip-h264.mp4", 3, true, 320, 240, "libx264 -preset veryfast");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static testsupport::TempFolder* folder_;
    static std::string movie_, silentMovie_, h264Movie_;
};
testsupport::TempFolder* GraphMgrMovie::folder_ = nullptr;
std::string GraphMgrMovie::movie_, GraphMgrMovie::silentMovie_, GraphMgrMovie::h264Movie_;

TEST_F(GraphMgrMovie, PlaysSeeksReportsDurationAndReachesTheEnd) {
    for (const std::string& movie : {movie_, h264Movie_}) {
        SCOPED_TRACE(movie);
        std::atomic<int> notifications{0};
        FunctionMessageTarget window([&](Message& message) {
            if (message.id == WM_GRAPHNOTIFY) ++notifications;
            return LResult(0);
        });
        CGraphMgr graph;
        ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, movie, -2000, window.handle(), 0, 0), kOk);
        // A movie graph brings the program's own decoder in, for decodebin to choose.
        GstPluginFeature* ownDecoder = gst_registry_lookup_feature(gst_registry_get(), AvVideoDecoder::kElementName);
        EXPECT_NE(ownDecoder, nullptr);
        if (ownDecoder) gst_object_unref(ownDecoder);
        EXPECT_NEAR(double(graph.GetDuration()), 3.0 * kSecond, 0.1 * kSecond);
        EXPECT_EQ(graph.GetFilterGraphState(), kGraphStopped);

        ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
        Frame frame = WaitForFrame(graph.GetSampleGrabber());
        ASSERT_EQ(frame.width(), 320);
        ASSERT_EQ(frame.height(), 240);
        EXPECT_TRUE(IsRed(PixelFromTop(frame.view(), 160, 10)));
        EXPECT_TRUE(IsBlue(PixelFromTop(frame.view(), 160, 230)));

        ASSERT_EQ(graph.SetCurrentPosition(2 * kSecond), 1);
        EXPECT_GE(graph.GetCurrentPosition(), 2 * kSecond - kSecond / 10);
        std::vector<long> codes;
        // The window's message is posted after the event is queued, so the queue can be drained
        // before the message arrives: wait for both.
        ASSERT_TRUE(PumpUntil([&] {
            auto more = DrainEvents(graph);
            codes.insert(codes.end(), more.begin(), more.end());
            return !codes.empty() && notifications.load() >= 1;
        }, 10s)) << codes.size() << " events, " << notifications.load() << " notifications";
        EXPECT_EQ(codes.front(), EC_COMPLETE);
    }
}

TEST_F(GraphMgrMovie, VolumeFollowsTheLevel) {
    CGraphMgr graph;
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, movie_, -2000, 0, 0, 0), kOk);
    double gain = 0;
    bool muted = true;
    ASSERT_TRUE(graph.GetAudioGain(gain, muted));
    EXPECT_NEAR(gain, 0.1, 1e-6);
    EXPECT_FALSE(muted);
    EXPECT_EQ(graph.GetVolume(), -2000);
    struct Case {
        int level, accepted;
        double gain;
        bool muted;
    };
    for (Case c : {Case{0, 1, 1.0, false}, Case{-4000, 1, 0.01, false}, Case{-10000, 1, 0.0, true},
                   Case{1, 0, 0.0, true}, Case{-10001, 0, 0.0, true}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(graph.SetVolume(c.level), c.accepted);
        ASSERT_TRUE(graph.GetAudioGain(gain, muted));
        EXPECT_NEAR(gain, c.gain, 1e-6);
        EXPECT_EQ(muted, c.muted);
    }
    EXPECT_EQ(graph.GetVolume(), -10000);
}

TEST_F(GraphMgrMovie, MovieWithoutSoundHasNoVolume) {
    CGraphMgr graph;
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, silentMovie_, -2000, 0, 0, 0), kOk);
    EXPECT_EQ(graph.GetVolume(), -10000);
    EXPECT_EQ(graph.SetVolume(-100), 0);
}

TEST_F(GraphMgrMovie, StoppedMovieKeepsItsPlaceAndPausedOneShowsItsPicture) {
    CGraphMgr graph;
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, movie_, -10000, 0, 0, 0), kOk);
    ASSERT_EQ(graph.SetCurrentPosition(kSecond), 1);
    EXPECT_EQ(graph.GetSampleGrabber()->LockImage(), nullptr);  // stopped: no picture
    ASSERT_EQ(graph.SetFilterGraphState(kGraphPaused), kOk);
    EXPECT_EQ(graph.GetFilterGraphState(), kGraphPaused);
    EXPECT_EQ(graph.SetCurrentPosition(kSecond + kSecond / 2), 1);
    EXPECT_FALSE(WaitForFrame(graph.GetSampleGrabber()).empty());
    EXPECT_NEAR(double(graph.GetCurrentPosition()), 1.5 * kSecond, 0.1 * kSecond);
}

TEST_F(GraphMgrMovie, BrokenOrMissingFilesFailWithoutHanging) {
    std::string corrupt = folder_->file("corrupt.mp4");
    std::string noise(200000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3);
    testsupport::WriteFile(corrupt, noise);
    std::string truncated = folder_->file("truncated.mp4");
    testsupport::WriteFile(truncated, testsupport::ReadFile(movie_).substr(0, 2000));
    for (const std::string& path : {corrupt, truncated, folder_->file("missing.mp4"), silentMovie_ + ".txt"}) {
        SCOPED_TRACE(path);
        CGraphMgr graph;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(graph.CreateFrameGrabbingGraph(nullptr, path, 0, 0, 0, 0), kFail);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(graph.GetSampleGrabber(), nullptr);
    }
}

// A movie is a plain file: a FIFO named as one is refused unopened by every graph, where
// opening it would wait for a writer for ever.
TEST_F(GraphMgrMovie, AFifoIsRefusedUnopened) {
    testsupport::WatchedFifo fifo(folder_->file("stuck.avi"));
    CGraphMgr graph;
    EXPECT_EQ(graph.CreateFrameGrabbingGraph(nullptr, fifo.path(), 0, 0, 0, 0), kFail);
    EXPECT_EQ(graph.CreateCaptureGraph(nullptr, fifo.path(), true, 0, 0), kFail);
    EXPECT_FALSE(fifo.WasOpened());
}

// Asked for another size, the graph scales the movie; the picture stays whole to its last
// row and column, also at odd sizes, and the size it was decoded at stays known.
TEST_F(GraphMgrMovie, DeliversTheSizeAskedForWholeAtOddSizes) {
    for (const std::string& movie : {movie_, h264Movie_}) {
        SCOPED_TRACE(movie);
        CGraphMgr graph;
        ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, movie, -10000, 0, 0, 0), kOk);
        ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
        IMySampleGrabber* grabber = graph.GetSampleGrabber();
        for (auto [width, height] : {std::pair{161, 121}, {640, 480}}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            grabber->RequestSize(width, height);
            Frame frame;
            ASSERT_TRUE(PumpUntil([&] {
                frame = WaitForFrame(grabber);
                return frame.width() == width && frame.height() == height;
            }, 10s));
            for (int x : {0, width / 2, width - 1}) {
                EXPECT_TRUE(IsRed(PixelFromTop(frame.view(), x, 0))) << x;
                EXPECT_TRUE(IsBlue(PixelFromTop(frame.view(), x, height - 1))) << x;
            }
            EXPECT_EQ(grabber->GetSourceSize().width, 320);
            EXPECT_EQ(grabber->GetSourceSize().height, 240);
        }
    }
}

TEST_F(GraphMgrMovie, PreviewGraphGivesThePictureToPaint) {
    CGraphMgr graph;
    ASSERT_EQ(graph.CreateCaptureGraph(nullptr, movie_, true, 0, 0), kOk);
    ASSERT_NE(graph.GetIVideoWindow(), nullptr);
    EXPECT_EQ(graph.GetVolume(), -10000);  // video only
    ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
    EXPECT_EQ(WaitForFrame(graph.GetIVideoWindow()).width(), 320);
}

TEST_F(GraphMgrMovie, ReencodedClipIsAnMjpegAviThatFfprobeReads) {
    std::string target = folder_->file("coded.avi");
    CAviCoder coder;
    ASSERT_EQ(coder.CodeFile(movie_, target), 1);
    ASSERT_EQ(coder.SetFilterGraphState(kGraphRunning), kOk);
    ASSERT_TRUE(PumpUntil([&] { return coder.IsCodingComplete() || coder.IsCodingFailed(); }, 20s));
    ASSERT_EQ(coder.IsCodingComplete(), 1);
    EXPECT_EQ(coder.IsCodingFailed(), 0);
    std::string output;
    ASSERT_EQ(testsupport::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + target + "'",
                                      &output), 0) << output;
    EXPECT_EQ(output.substr(0, output.find('\n')), "mjpeg,320,240,75");
}

TEST_F(GraphMgrMovie, FailedReencodeEndsWithTheFailureSet) {
    std::string corrupt = folder_->file("noise.avi");
    testsupport::WriteFile(corrupt, std::string(50000, 'x'));
    std::string target = folder_->file("never.avi");
    for (const std::string& source : {corrupt, folder_->file("absent.mp4")}) {
        SCOPED_TRACE(source);
        CAviCoder coder;
        if (coder.CodeFile(source, target) == 1) coder.SetFilterGraphState(kGraphRunning);
        ASSERT_TRUE(PumpUntil([&] { return coder.IsCodingComplete() || coder.IsCodingFailed(); }, 10s));
        EXPECT_EQ(coder.IsCodingFailed(), 1);
        EXPECT_EQ(coder.IsCodingComplete(), 0);
        EXPECT_FALSE(std::ifstream(target).good());
    }
}
