// Items on real media: an animated GIF made with ImageMagick stepping through its frames, and
// a movie made with ffmpeg played by the real graph pool until the playlist stops at its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "PlaylistTestSupport.h"
#include "app/Messages.h"
#include "pipeline/AnimatedPicture.h"
#include "pipeline/GraphPoolInputs.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PelzoraGraphMgr.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

using namespace playlisttest;

namespace {

char ColourOf(const FrameView& frame) {
    const uint8_t* p = frame.pixel(frame.width() / 2, frame.height() / 2);
    if (p[2] > 200 && p[1] < 60 && p[0] < 60) return 'r';
    if (p[1] > 200 && p[2] < 60 && p[0] < 60) return 'g';
    if (p[0] > 200 && p[2] < 60 && p[1] < 60) return 'b';
    return '?';
}

class AnimatedImage : public ::testing::Test {
protected:
    std::string MakeGif(const std::string& name, const std::string& frames) {
        const std::string path = folder.file(name);
        EXPECT_EQ(testsupport::RunCommand("convert -delay 10 -size 32x24 " + frames + " -loop 0 '" + path + "'"), 0);
        return path;
    }
    // The colours GetFrame shows after each step of the clock.
    std::string ShownAfter(CImagePlayListItem& image, const std::vector<int>& steps) {
        std::string shown;
        for (int step : steps) {
            clock.advance(step);
            auto frame = image.GetFrame();
            shown += ColourOf(frame.view());
        }
        return shown;
    }
    ManualClock clock;
    testsupport::TempFolder folder;
    CPlayList list{clock.clock()};
};

TEST_F(AnimatedImage, FramesChangeOnlyAfterTheirDelayAndLoopWithoutReadingTheFileAgain) {
    const std::string path = MakeGif("three.gif", "xc:red xc:lime xc:blue");
    auto item = CPlayListItemRef::Make<CImagePlayListItem>(list, path, 10000);
    auto* image = item.As<CImagePlayListItem>();
    ASSERT_EQ(image->Open(), 1);
    std::filesystem::remove(path);
    // 100 ms per frame: a change comes at the first look after more than 100 ms.
    EXPECT_EQ(ShownAfter(*image, {0, 100, 1, 100, 1, 50, 51, 300}), "rrggbbrg");
    EXPECT_EQ(image->Close(), 1);
    EXPECT_TRUE(image->GetFrame().empty());
}

TEST_F(AnimatedImage, SingleFrameGifStaysOnItsFrame) {
    const std::string path = MakeGif("one.gif", "xc:blue");
    auto item = CPlayListItemRef::Make<CImagePlayListItem>(list, path, 10000);
    auto* image = item.As<CImagePlayListItem>();
    ASSERT_EQ(image->Open(), 1);
    EXPECT_EQ(ShownAfter(*image, {0, 101, 101, 500}), "bbbb");
}

TEST_F(AnimatedImage, FramesBeyondTheBudgetAreDecodedAgainInOrder) {
    const std::string path = MakeGif("four.gif", "xc:red xc:lime xc:blue xc:lime");
    const size_t oneFrame = static_cast<size_t>(FrameStride(32)) * 24;
    for (size_t budget : {oneFrame, 2 * oneFrame, AnimatedPicture::kMaxKeptBytes}) {
        SCOPED_TRACE(budget);
        AnimatedPicture picture(budget);
        ASSERT_EQ(picture.Open(testsupport::ReadFile(path), 3000, 2000), AnimatedPicture::Status::kOk);
        EXPECT_EQ(picture.GetFrameCount(), 4);
        EXPECT_EQ(picture.GetFrameDelay(), 10);
        std::string shown(1, ColourOf(picture.GetCurrent()));
        for (int index : {1, 2, 3, 0, 1, 2, 3, 0, 2, 1}) {
            EXPECT_TRUE(picture.SelectFrame(index));
            shown += ColourOf(picture.GetCurrent());
        }
        EXPECT_EQ(shown, "rgbgrgbgrbg");
        EXPECT_FALSE(picture.SelectFrame(4));
        EXPECT_EQ(ColourOf(picture.GetCurrent()), 'g');
    }
}

TEST_F(AnimatedImage, DamagedFrameStopsTheAnimationOnTheFrameShown) {
    const std::string whole = testsupport::ReadFile(MakeGif("cut.gif", "xc:red xc:lime xc:blue"));
    AnimatedPicture picture;
    // Cut in the middle of the file: the first frame is whole, a later one is not.
    ASSERT_EQ(picture.Open(whole.substr(0, whole.size() * 2 / 3), 3000, 2000), AnimatedPicture::Status::kOk);
    bool failed = false;
    for (int index = 1; index < 3 && !failed; ++index) failed = !picture.SelectFrame(index);
    EXPECT_TRUE(failed);
    EXPECT_NE(ColourOf(picture.GetCurrent()), '?');
}

class FakeComposer : public IFrameComposer {
public:
    OutputSize GetFrameSize() override { return {160, 120}; }
    void Multiplex(const FrameView&, const InputFrames&) override {}
    bool ComposesQuickly() override { return true; }
    bool IsVideoPaused() override { return false; }
};

// The model's swap of inputs over the real graph pool.
class PoolHost : public IPlaylistHost {
public:
    explicit PoolHost(CPelzoraGraphMgr& pool) : pool_(pool), inputs_(pool) {}
    int UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) override {
        if (auto* movie = dynamic_cast<CMoviePlayListItem*>(oldItem)) pool_.DeleteFileInput(movie->GetGraphKey());
        auto* movie = dynamic_cast<CMoviePlayListItem*>(newItem);
        if (!movie) return 0;
        std::string key;
        if (pool_.AddFileInput(movie->GetName(), key, -2000) != kOk) return -1;
        movie->SetGraphKey(key);
        return 0;
    }
    bool GetPosterFrame(const std::string&, Frame&) override { return false; }
    int GetLayerIndex() override { return 0; }
    CDesktopGrabber* GetDesktopGrabber() override { return nullptr; }
    IPlaylistInputs* GetInputs() override { return &inputs_; }

private:
    CPelzoraGraphMgr& pool_;
    GraphPoolInputs inputs_;
};

TEST(MovieItem, PlaysOnTheGraphPoolAndStopsRewoundAtTheEnd) {
    testsupport::TempFolder folder;
    const std::string path = sourcestest::MakeMovie(folder.path(), "clip.mp4", 1.5, false);
    FakeComposer composer;
    CPelzoraGraphMgr pool;
    FunctionMessageTarget graphEvents([&](Message& message) {
        if (message.id == WM_GRAPHNOTIFY) pool.OnGraphNotify();
        return LResult(0);
    });
    pool.Init(&composer, nullptr, graphEvents.handle(), 0);
    ASSERT_EQ(pool.SetActive(true), 1);
    PoolHost host(pool);
    MessageRecorder window;
    CPlayList list;
    list.SetLayer(&host);
    list.SetNotifyWindow(window.handle());
    list.EnableLoop(false);
    list.InsertItem(CPlayListItemRef::Make<CMoviePlayListItem>(list, path), 0);
    ASSERT_TRUE(list.ActivatePlayList(true));
    ASSERT_TRUE(list.ActivateItem(0, true));
    auto* movie = list.GetActiveItem().As<CMoviePlayListItem>();
    ASSERT_FALSE(movie->GetGraphKey().empty());

    EXPECT_NEAR(movie->GetDuration(), 1500, 100);
    EXPECT_EQ(movie->SetPosition(700), 1);
    const int64_t afterSeek = movie->GetPosition();  // the movie runs on meanwhile
    EXPECT_GE(afterSeek, 650);
    EXPECT_LT(afterSeek, 1500);
    list.SetPlaybackMode(CPlayList::kPlaying);
    window.Drain();
    EXPECT_TRUE(sourcestest::PumpUntil(
        [&] {
            list.Tick();
            return list.GetPlaybackMode() == CPlayList::kStopped;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(list.GetActiveItem().Get(), movie);
    EXPECT_LT(movie->GetPosition(), 200);
    EXPECT_EQ(window.Drain(WM_PLAYLIST_MODE_CHANGED), (std::vector{RecordedMessage{WM_PLAYLIST_MODE_CHANGED, 2, 0}}));
    list.Destroy();
    pool.Destroy();
}

}  // namespace
