#include "pipeline/GraphMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "pipeline/AviCoder.h"
#include "pipeline/SampleGrabber.h"
#include "app/Messages.h"
#include "platform/Event.h"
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
        // The two go to different decoders.
        h264Movie_ = MakeMovie(folder_->path(), "clip-h264.mp4", 3, true, 320, 240, "libx264 -preset veryfast");
        tinyMovie_ = MakeMovie(folder_->path(), "tiny.mp4", 1, true, 160, 120, "libx264 -preset veryfast");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static testsupport::TempFolder* folder_;
    static std::string movie_, silentMovie_, h264Movie_, tinyMovie_;
};
testsupport::TempFolder* GraphMgrMovie::folder_ = nullptr;
std::string GraphMgrMovie::movie_, GraphMgrMovie::silentMovie_, GraphMgrMovie::h264Movie_, GraphMgrMovie::tinyMovie_;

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

// A level set on the window's thread while a streaming thread adds the movie's audio branch
// is the one the sound keeps: the branch's own level, applied as it is added, does not win
// over it afterwards. The setter is started once the branch has its volume element and given
// time to finish before the branch applies its level.
TEST_F(GraphMgrMovie, ALevelSetWhileTheAudioBranchIsAddedIsKept) {
    CGraphMgr graph;
    std::thread setter;
    std::atomic<int> accepted{-1};
    graphmgr::testing::OnAudioBranchAdded([&] {
        setter = std::thread([&] { accepted = graph.SetVolume(-4000); });
        // Done at once where nothing orders the two; where the branch holds the level, it
        // waits for the branch, and this wait runs out.
        testsupport::WaitUntil([&] { return accepted.load() != -1; }, 300ms);
    });
    const HResult created = graph.CreateFrameGrabbingGraph(nullptr, movie_, -2000, 0, 0, 0);
    graphmgr::testing::OnAudioBranchAdded({});
    if (setter.joinable()) setter.join();
    ASSERT_EQ(created, kOk);
    ASSERT_EQ(accepted.load(), 1) << "the level was set while the branch was added";
    double gain = 0;
    bool muted = true;
    ASSERT_TRUE(graph.GetAudioGain(gain, muted));
    EXPECT_NEAR(gain, 0.01, 1e-6) << "the level set last is the one applied";
    EXPECT_EQ(graph.GetVolume(), -4000);
}

// A long playlist has a poster made for each of its movies, each by a graph of its own that
// runs to its first picture and goes: what the first posters left open stays all there is.
TEST_F(GraphMgrMovie, PostersGiveBackEveryDescriptorAndGraph) {
    constexpr int kWarmUp = 10, kPosters = 200, kCheckEvery = 50;
    constexpr size_t kSlack = 6;
    HeldResources base;
    for (int i = 1; i <= kPosters; ++i) {
        Event arrived(Event::Reset::Auto);  // outlives the graph, which sets it
        CGraphMgr graph;
        ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, tinyMovie_, -10000, 0, 80, 0), kOk) << "poster " << i;
        graph.GetSampleGrabber()->SetNotifyEvent(&arrived);
        ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk) << "poster " << i;
        ASSERT_TRUE(arrived.wait(10s)) << "the picture of poster " << i;
        graph.Destroy();
        if (i == kWarmUp) base = CurrentlyHeld();
        if (i > kWarmUp && i % kCheckEvery == 0) {
            ASSERT_EQ(GrowthSince(base, kSlack), "") << "after " << i << " posters";
        }
    }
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

// Movies of the kinds people have, made by ffmpeg from its colour bars, played by the movie
// graph with whatever decoder the machine ranks first.
class GraphMgrMovieKinds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = new testsupport::TempFolder; }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // `seconds` of ffmpeg's `picture` (a test source) at 160 x 120 with a tone, coded with
    // `coding` (ffmpeg's output options).
    static std::string MakeMovie(const std::string& name, const std::string& coding, const std::string& picture = "smptebars",
                                 double seconds = 1) {
        const std::string path = folder_->file(name);
        const std::string duration = std::to_string(seconds);
        std::string output;
        const int status = testsupport::RunCommand(
            "ffmpeg -v error -y -f lavfi -i " + picture + "=s=160x120:r=25:d=" + duration +
                " -f lavfi -i sine=frequency=440:duration=" + duration + " " + coding + " -shortest '" + path + "' 2>&1",
            &output);
        EXPECT_EQ(status, 0) << output;
        return path;
    }

    static testsupport::TempFolder* folder_;
};
testsupport::TempFolder* GraphMgrMovieKinds::folder_ = nullptr;

namespace {

// The seven bars across the top two thirds of the picture, at three quarters of full strength.
void ExpectColourBars(const Frame& frame) {
    ASSERT_EQ(frame.width(), 160);
    ASSERT_EQ(frame.height(), 120);
    const Bgr bars[] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                        {191, 0, 191},   {0, 0, 191},   {191, 0, 0}};
    for (int bar = 0; bar < 7; ++bar) {
        const int x = (2 * bar + 1) * 160 / 14;
        for (int y : {20, 60}) {
            const Bgr seen = PixelFromTop(frame.view(), x, y);
            const Bgr& expected = bars[bar];
            EXPECT_TRUE(std::abs(seen.b - expected.b) < 40 && std::abs(seen.g - expected.g) < 40 &&
                        std::abs(seen.r - expected.r) < 40)
                << "bar " << bar << " row " << y << ": B,G,R " << seen.b << "," << seen.g << "," << seen.r;
        }
    }
}

// Events until the movie ends (or the time-out); the last is the end or the failure.
std::vector<long> EventsUntilTheEnd(CGraphMgr& graph, std::chrono::milliseconds timeout) {
    std::vector<long> codes;
    PumpUntil([&] {
        auto more = DrainEvents(graph);
        codes.insert(codes.end(), more.begin(), more.end());
        return !codes.empty() && (codes.back() == EC_COMPLETE || codes.back() == EC_ERRORABORT);
    }, timeout);
    return codes;
}

}  // namespace

TEST_F(GraphMgrMovieKinds, EveryKindPlaysItsPicturesToTheEndWithoutAnError) {
    struct Kind {
        const char* name;
        const char* coding;
    };
    const Kind kinds[] = {
        {"rgb444.mp4", "-an -c:v libx264rgb -preset veryfast -pix_fmt bgr24"},
        {"h264-10bit.mp4", "-an -c:v libx264 -preset veryfast -pix_fmt yuv420p10le"},
        {"h265.mp4", "-an -c:v libx265 -preset veryfast -pix_fmt yuv420p -x265-params log-level=error"},
        {"h265-12bit.mp4", "-an -c:v libx265 -preset veryfast -pix_fmt yuv420p12le -x265-params log-level=error"},
        {"h264-aac.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string movie = MakeMovie(kind.name, kind.coding);
        CGraphMgr graph;
        const bool opened = graph.CreateFrameGrabbingGraph(nullptr, movie, -10000, 0, 0, 0) == kOk;
        EXPECT_TRUE(opened);
        if (!opened) continue;  // the other kinds still tell what they do
        ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
        ExpectColourBars(WaitForFrame(graph.GetSampleGrabber()));
        const std::vector<long> codes = EventsUntilTheEnd(graph, 10s);
        EXPECT_EQ(codes, std::vector<long>{EC_COMPLETE});
    }
}

// A seek past a damaged part of a transport stream whose only key picture lies before the
// damage goes on with pictures: the decoder shows what it can rebuild instead of nothing.
TEST_F(GraphMgrMovieKinds, ASeekIntoDamagedTransportStreamShowsPicturesAfterIt) {
    const std::string movie = MakeMovie("damaged.ts", "-an -c:v libx264 -preset veryfast -g 250 -pix_fmt yuv420p", "testsrc2", 4);
    std::string bytes = testsupport::ReadFile(movie);
    ASSERT_GT(bytes.size(), 10000u);
    // The video's data in a quarter of the file, from two fifths of the way in, overwritten
    // with noise; the transport packets' headers stay, so the noise reaches the decoder.
    constexpr size_t kPacket = 188;
    for (size_t packet = bytes.size() * 2 / 5 / kPacket; packet < bytes.size() * 13 / 20 / kPacket; ++packet) {
        const auto header = reinterpret_cast<const uint8_t*>(bytes.data() + packet * kPacket);
        const bool video = ((header[1] & 0x1F) << 8 | header[2]) == 0x100;
        const size_t payload = 4 + ((header[3] & 0x20) ? 1 + header[4] : 0);
        for (size_t i = payload; video && i < kPacket; ++i) bytes[packet * kPacket + i] = char((packet * 7919u + i * 31u) >> 3);
    }
    testsupport::WriteFile(movie, bytes);

    CGraphMgr graph;
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, movie, -10000, 0, 0, 0), kOk);
    Event picture;
    graph.GetSampleGrabber()->SetNotifyEvent(&picture);
    ASSERT_EQ(graph.SetCurrentPosition(2 * kSecond), 1);
    ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
    int pictures = 0;
    std::vector<long> codes;
    PumpUntil([&] {
        if (picture.wait(10ms)) ++pictures;
        auto more = DrainEvents(graph);
        codes.insert(codes.end(), more.begin(), more.end());
        return !codes.empty();
    }, 10s);
    graph.GetSampleGrabber()->SetNotifyEvent(nullptr);
    EXPECT_EQ(codes, std::vector<long>{EC_COMPLETE});
    EXPECT_GE(pictures, 20) << "of the two seconds after the seek";
    EXPECT_EQ(WaitForFrame(graph.GetSampleGrabber()).width(), 160);
}
