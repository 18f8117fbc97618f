// The composition on the real graph pool and channel: a movie made with ffmpeg fills layer 0,
// a blank colour fills the picture-in-picture quarter, the pump runs for two seconds while a
// client reads the channel, and the frames it reads hold each picture where it belongs.
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "app/Messages.h"
#include "effects/TextEffect.h"
#include "pipeline/FileMapping.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/PelzoraGraphMgr.h"
#include "pipeline/SampleGrabber.h"
#include "tests/pipeline/compose/ComposeFixture.h"

namespace composetest {
namespace {

using namespace std::chrono_literals;

// A 320 x 240 movie: green, with the top-left quarter red.
std::string MakeQuarterMovie(const std::string& folder) {
    const std::string path = folder + "/quarter.mp4";
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i color=c=0x00FF00:s=320x240:r=25:d=4 "
        "-vf drawbox=x=0:y=0:w=iw/2:h=ih/2:color=0xFF0000:t=fill -c:v mpeg4 -q:v 2 -pix_fmt yuv420p '" +
        path + "' 2>&1";
    std::string output;
    EXPECT_EQ(testsupport::RunCommand(command, &output), 0) << output;
    return path;
}

// The channel of the base colour that stands out in the middle of a quarter, as B, G or R.
char DominantChannel(const std::vector<uint8_t>& pixels, int width, int x, int memoryRow) {
    const uint8_t* p = pixels.data() + size_t(memoryRow) * size_t(FrameStride(width)) + size_t(x) * 3;
    if (p[0] > 180 && p[1] < 80 && p[2] < 80) return 'B';
    if (p[1] > 180 && p[0] < 80 && p[2] < 80) return 'G';
    if (p[2] > 180 && p[0] < 80 && p[1] < 80) return 'R';
    return '?';
}

TEST_F(ComposeTest, MovieAndBlankPictureInPictureReachTheChannel) {
    const std::string channelName = "PzComposeMedia" + std::to_string(getpid());
    CFileMapping server;
    ASSERT_EQ(server.Init(true, 0, channelName), 0);
    host.channel = &server;

    CPelzoraGraphMgr pool;
    FunctionMessageTarget graphEvents([&](Message& message) -> LResult {
        if (message.id == WM_GRAPHNOTIFY) pool.OnGraphNotify();
        return 0;
    });
    pool.Init(processor.get(), &server, graphEvents.handle(), 0);
    std::string key;
    ASSERT_EQ(pool.AddFileInput(MakeQuarterMovie(host.folder.path()), key, -10000), kOk);

    ASSERT_EQ(Layer(0).SetVideoSource(OfType(VideoSourceDesc::kMovies)), 1);
    PlayListOf(0, VideoSourceDesc::kMovies).Show({PlayListItemKind::kMovie, key, 0});
    CVideoLayer& pip = AddPip();
    ASSERT_EQ(pip.SetVideoSource(Blank(0x00FF0000)), 1);  // blue
    ASSERT_EQ(pool.SetActive(true), 1);

    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, channelName), 0);
    ASSERT_EQ(client.NotifyServerAboutClientConnection(true, "ComposeClient", 320, 240), 0);
    std::vector<uint8_t> pixels;
    int framesRead = 0;
    const auto end = std::chrono::steady_clock::now() + 2s;
    // Two seconds at least, and longer while a slow machine has not delivered enough frames.
    while (std::chrono::steady_clock::now() < end || framesRead <= 5) {
        QCoreApplication::processEvents();
        MediaSampleDesc desc{};
        if (client.LockMediaSample(0, desc) == 0) {
            if (desc.ready && desc.width == 320 && desc.height == 240) {
                pixels.resize(size_t(desc.dataSize));
                framesRead += client.GetMediaSampleData(0, pixels.data(), pixels.size(), "ComposeClient", 320, 240) == 0;
            }
            client.UnlockMediaSample(0);
        }
        std::this_thread::sleep_for(20ms);
        if (std::chrono::steady_clock::now() > end + 20s) break;
    }
    pool.Destroy();
    client.Destroy();

    ASSERT_GT(framesRead, 5);
    ASSERT_EQ(pixels.size(), size_t(FrameStride(320)) * 240);
    // As shown: top-left red (movie), top-right green, bottom-left blue (blank), bottom-right green.
    // Memory rows run bottom-up.
    EXPECT_EQ(DominantChannel(pixels, 320, 80, 180), 'R');
    EXPECT_EQ(DominantChannel(pixels, 320, 240, 180), 'G');
    EXPECT_EQ(DominantChannel(pixels, 320, 80, 60), 'B');
    EXPECT_EQ(DominantChannel(pixels, 320, 240, 60), 'G');
    EXPECT_GE(server.GetClientCount(), 1);
    host.channel = nullptr;
    server.Destroy();
    CFileMapping::RemoveObjects(channelName);
}

// The movie's graph scales it to the size it takes in its layer, and the layer shows it in
// its own shape on black bars, each time the layer changes size; the bars are painted over
// what the layer showed before.
TEST_F(ComposeTest, MovieIsDecodedAtTheSizeItTakesInItsLayer) {
    CGraphMgr graph;
    ASSERT_EQ(graph.CreateFrameGrabbingGraph(nullptr, MakeQuarterMovie(host.folder.path()), -10000, 0, 0, 0), kOk);
    ASSERT_EQ(graph.SetFilterGraphState(kGraphRunning), kOk);
    IMySampleGrabber* grabber = graph.GetSampleGrabber();
    ASSERT_EQ(Layer(0).SetVideoSource(OfType(VideoSourceDesc::kMovies)), 1);
    PlayListOf(0, VideoSourceDesc::kMovies).Show({PlayListItemKind::kMovie, "FILE0", 0});

    struct Case {
        int frameWidth, frameHeight;
        RectLTRB fit;  // memory rows
    };
    for (const Case& c : {Case{640, 360, {80, 0, 560, 360}}, Case{160, 240, {0, 60, 160, 180}}}) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight));
        UseFrame(c.frameWidth, c.frameHeight);
        Frame output;
        SampleSize delivered;
        // A frame or two of the old size come first; they are scaled into place meanwhile.
        const bool fitted = testsupport::WaitUntil(
            [&] {
                InputFrame input;  // as the pump takes it: the planes, not converted
                if (!grabber->LockInput(input)) return false;
                EXPECT_NE(input.planes, nullptr);
                delivered = {input.width(), input.height()};
                Compose(output, {{"FILE0", input}});
                grabber->UnlockImage();
                return delivered.width == c.fit.width() && delivered.height == c.fit.height();
            },
            10s, 20ms);
        ASSERT_TRUE(fitted) << delivered.width << "x" << delivered.height;
        EXPECT_EQ(grabber->GetSourceSize().width, 320);
        EXPECT_EQ(grabber->GetSourceSize().height, 240);
        std::vector<uint8_t> pixels(output.data(), output.data() + output.byteSize());
        const int quarterX = c.fit.left + c.fit.width() / 4, rightX = c.fit.left + c.fit.width() * 3 / 4;
        const int upperRow = c.fit.top + c.fit.height() * 3 / 4, lowerRow = c.fit.top + c.fit.height() / 4;
        EXPECT_EQ(DominantChannel(pixels, c.frameWidth, quarterX, upperRow), 'R');
        EXPECT_EQ(DominantChannel(pixels, c.frameWidth, rightX, upperRow), 'G');
        EXPECT_EQ(DominantChannel(pixels, c.frameWidth, quarterX, lowerRow), 'G');
        // The bars: left and right, or below and above.
        const FrameView view = output.view();
        const bool sideBars = c.fit.left > 0;
        for (auto [x, row] : sideBars ? std::vector<std::pair<int, int>>{{c.fit.left / 2, c.frameHeight / 2},
                                                                          {(c.fit.right + c.frameWidth) / 2, c.frameHeight / 2}}
                                      : std::vector<std::pair<int, int>>{{c.frameWidth / 2, c.fit.top / 2},
                                                                          {c.frameWidth / 2, (c.fit.bottom + c.frameHeight) / 2}}) {
            const uint8_t* p = view.pixel(x, row);
            EXPECT_EQ(p[0] | p[1] | p[2], 0) << x << "," << row;
        }
    }
}


// The model's side of a change of size: the pump is suspended while the processor resizes
// layers and looks; `onResume` sees the slot as a client would just before the pump goes on.
class PumpHost : public FakeHost {
public:
    void SuspendFramePump(bool resume) override {
        if (resume && onResume) onResume();
        if (pool) pool->SuspendResume(resume);
    }
    CPelzoraGraphMgr* pool = nullptr;
    std::function<void()> onResume;
};

// A processor showing a 4:3 still image with an opaque text over the whole output, composing
// on the real pump into a channel of its own.
class LooksOnThePump : public testing::Test {
protected:
    void SetUp() override {
        channelName_ = "PzComposeLooks" + std::to_string(getpid());
        ASSERT_EQ(server_.Init(true, 0, channelName_), 0);
        host_.channel = &server_;
        host_.pool = &pool_;
        processor_ = Make(host_, 320, 240, text_);
        pool_.Init(processor_.get(), &server_, 0, 0);
    }
    void TearDown() override {
        pool_.Destroy();
        if (processor_) processor_->Destroy();
        host_.channel = nullptr;
        server_.Destroy();
        CFileMapping::RemoveObjects(channelName_);
    }
    // A processor of the size whose layer shows the image, with `text` over its output.
    std::unique_ptr<CVideoProcessor> Make(FakeHost& host, int width, int height, CTextEffect& text) {
        auto processor = std::make_unique<CVideoProcessor>(host);
        processor->Init();
        processor->SetFrameSize(width, height);
        CVideoLayer& layer = *processor->GetLayer(0);
        layer.SetPosition({0, 0, width, height});
        VideoSourceDesc images;
        images.type = VideoSourceDesc::kStillImages;
        EXPECT_EQ(layer.SetVideoSource(images), 1);
        FakePlayList& playlist = host.PlayList(layer.GetName(), VideoSourceDesc::kStillImages);
        playlist.image = &image_;
        playlist.Show({PlayListItemKind::kImage, "", 0});
        CXmlProfile settings;
        const int32_t place[4] = {40, 180, 0, 0};  // of a 320 x 240 frame
        settings.SetBinary("TextEffect", "DrawRect", place, sizeof place);
        text.LoadPersistentSettings(&settings);
        text.SetText("A: Tom & Jerry, R&&D");
        text.SetBackgroundColor(0xFF00FF);
        text.SetBackgroundTransparency(0.0f);
        text.SetTextTransparency(0.0f);
        EXPECT_GE(processor->InsertEffectToStack(&text, -1), 0);
        return processor;
    }
    // The output as a processor composes it at that size from the start.
    Frame ComposedFromTheStart(int width, int height) {
        FakeHost host;
        CTextEffect text(nullptr, "Text over video", "Text over video", "", 0);
        std::unique_ptr<CVideoProcessor> processor = Make(host, width, height, text);
        Frame output(width, height);
        processor->Multiplex(output, {});
        processor->Destroy();
        return output;
    }
    // The slot's picture once it is of the size; empty when none comes.
    Frame WaitForSlotOfSize(int width, int height) {
        Frame picture;
        testsupport::WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                picture = ReadSlot();
                return picture.width() == width && picture.height() == height;
            },
            10s, 5ms);
        return picture.width() == width && picture.height() == height ? std::move(picture) : Frame();
    }
    Frame ReadSlot() {
        Frame picture;
        MediaSampleDesc desc{};
        if (server_.LockMediaSample(0, desc) != 0) return picture;
        picture.resize(desc.width, desc.height);
        if (size_t(desc.dataSize) != picture.byteSize() ||
            server_.GetMediaSampleData(0, picture.data(), picture.byteSize(), "", 0, 0) != 0)
            picture = Frame();
        server_.UnlockMediaSample(0);
        return picture;
    }
    static bool Same(const Frame& a, const Frame& b, const RectLTRB& region) {
        return a.width() == b.width() && a.height() == b.height() &&
               RegionEquals(a.view(), region, b.view(), region.left, region.top);
    }

    std::string channelName_;
    CFileMapping server_;
    CPelzoraGraphMgr pool_;
    PumpHost host_;
    const Frame image_ = Pattern(40, 30, 5);
    CTextEffect text_{nullptr, "Text over video", "Text over video", "", 0};
    std::unique_ptr<CVideoProcessor> processor_;
};

// A client of another shape connects: every frame of its size the channel holds, from the
// first (also while the size is being changed), is the output as composed at that size from
// the start, its text whole where it belongs; never the old composition fitted into the new
// shape with its text cut or inset.
TEST_F(LooksOnThePump, EveryFrameServedAtANewSizeIsComposedThere) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_FALSE(WaitForSlotOfSize(320, 240).empty());
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{480, 360}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Frame expected = ComposedFromTheStart(width, height);
        const RectLTRB whole{0, 0, width, height};
        Frame servedWhileResizing;
        host_.onResume = [&] { servedWhileResizing = ReadSlot(); };
        processor_->SetFrameSize(width, height);
        host_.onResume = nullptr;
        if (servedWhileResizing.width() == width && servedWhileResizing.height() == height) {
            EXPECT_TRUE(Same(servedWhileResizing, expected, whole)) << "the slot's picture while the size changed";
        }
        const Frame first = WaitForSlotOfSize(width, height);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(Same(first, expected, whole)) << "the first composition at the new size";
    }
}

// Paused, the output changes size again and again: at each size the channel and the preview
// hold the picture the pause froze with its text drawn whole at that size, as the output
// composed there from the start shows it; the text is never the frozen one scaled or cut.
TEST_F(LooksOnThePump, APausedPictureHasItsTextDrawnWholeAtEachSize) {
    ASSERT_EQ(pool_.SetActive(true), 1);
    ASSERT_FALSE(WaitForSlotOfSize(320, 240).empty());
    processor_->PauseVideo(1);
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{480, 360}, std::pair{320, 240}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        processor_->SetFrameSize(width, height);
        const Frame held = WaitForSlotOfSize(width, height);
        ASSERT_FALSE(held.empty());
        const RectLTRB box = text_.GetBox();
        ASSERT_GT(box.width(), 20);
        // The box in memory rows, which run bottom-up.
        const RectLTRB rows = CVideoProcessor::FlipRect(box, height);
        EXPECT_TRUE(Same(held, ComposedFromTheStart(width, height), rows)) << "the text as composed at this size";
        Frame* preview = pool_.LockOutputFrame();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->width() == width && Same(*preview, held, {0, 0, width, height})) << "the preview alike";
        pool_.UnlockOutputFrame();
    }
    processor_->PauseVideo(0);
}

}  // namespace
}  // namespace composetest
