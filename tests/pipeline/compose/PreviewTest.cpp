// The preview side: coordinates, the overlay (clipped whatever the sizes) and layer dragging.
#include <QColor>
#include <QImage>

#include <cmath>
#include <filesystem>

#include "app/Messages.h"
#include "app/Utilities.h"
#include "tests/pipeline/compose/ComposeFixture.h"

namespace composetest {
namespace {

// A picture file of one colour and alpha under the host's data folder.
void WritePicture(FakeHost& host, const std::string& relative, int width, int height, QColor color) {
    const std::string path = host.dataFolder + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

int CountPixelsNotBlackIn(const FrameView& frame, const RectLTRB& region) {
    int count = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x) count += PixelAt(frame, x, y) != std::vector<int>{0, 0, 0};
    return count;
}

int CountPixels(const FrameView& frame, const std::vector<int>& colour) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) count += PixelAt(frame, x, y) == colour;
    return count;
}

TEST_F(ComposeTest, MapPointBetweenPreviewAndFrame) {
    struct Case {
        int frameWidth, frameHeight, x, y, direction;
        FramePoint expected;
    } cases[] = {
        {320, 240, 10, 20, 0, {10, 20}}, {320, 240, 10, 20, 1, {10, 20}}, {640, 480, 10, 20, 0, {20, 40}},
        {640, 480, 20, 40, 1, {10, 20}}, {640, 480, 0, 0, 0, {0, 0}},     {160, 120, 21, 0, 0, {10, 0}},
        // A 16:9 frame is shown between bars 30 pixels high, at a quarter of its size.
        {1280, 720, 160, 30, 0, {640, 0}}, {1280, 720, 4, 210, 0, {16, 720}}, {1280, 720, 0, 0, 1, {0, 30}},
        {1280, 720, 1280, 720, 1, {320, 210}},
    };
    for (const Case& c : cases) {
        processor->SetFrameSize(c.frameWidth, c.frameHeight);
        const FramePoint p = processor->MapPoint(c.x, c.y, c.direction);
        EXPECT_EQ(p.x, c.expected.x) << c.frameWidth << " " << c.x;
        EXPECT_EQ(p.y, c.expected.y) << c.frameWidth << " " << c.y;
    }
}

TEST_F(ComposeTest, LayerWithoutSourceIsDimmedAndLabelled) {
    AddPip();  // (0, 120, 160, 240), no source; layer 0 shows blank and is active
    Frame preview(320, 240);
    preview.fill(200, 200, 200);
    processor->DrawPreviewOverlay(preview.view());
    // The picture-in-picture quarter is the first 120 memory rows.
    const int dimmed = CountPixels(preview.view(), {100, 100, 100});
    EXPECT_GT(dimmed, 160 * 120 * 8 / 10);
    int bright = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) bright += PixelAt(preview.view(), x, y)[0] > 150;
    EXPECT_GT(bright, 20);  // the two lines of text
    EXPECT_TRUE(RegionIs(preview.view(), {170, 10, 310, 230}, 200, 200, 200));  // layer 0 untouched inside
    EXPECT_EQ(PixelAt(preview.view(), 319, 239), (std::vector<int>{128, 255, 255}));  // active frame

    ASSERT_EQ(Layer(1).SetVideoSource(Blank(0)), 1);
    preview.fill(200, 200, 200);
    processor->DrawPreviewOverlay(preview.view());
    EXPECT_EQ(CountPixels(preview.view(), {100, 100, 100}), 0);
}

// Overlay parts sized for a much larger window are cut at the preview's edges: every byte
// around the preview (before, after, and in each row's padding) stays as it was, and what fits
// is drawn where it belongs: the logo at the bottom-right corner as shown, the paused plate
// centred.
TEST_F(ComposeTest, OverlayStaysInsideAnyPreviewSize) {
    WritePicture(host, "images/maindlg/paused_bg.png", 120, 40, QColor(0, 0, 0, 160));
    WritePicture(host, "effect_data/logo/logo.png", 60, 30, QColor(255, 0, 0, 255));
    processor->LoadPausedImage();
    processor->LoadLogoImage();
    processor->PauseVideo(1);
    AddPip().SetPosition({160, 0, 320, 120});  // no source: dimmed and labelled
    constexpr uint8_t kGuard = 0xA5;
    constexpr size_t kGuardBytes = 4096;
    const std::vector<int> red{0, 0, 255};
    // Window sizes larger than the pictures handed in: the overlay is laid out for them.
    for (auto [window, width, height] : {std::tuple{2000, 7, 5}, {2000, 33, 17}, {2000, 1, 1}, {2000, 640, 480},
                                         {800, 640, 480}, {800, 33, 17}}) {
        SCOPED_TRACE(std::to_string(window) + ": " + std::to_string(width) + "x" + std::to_string(height));
        processor->SetVideoWindowSize(window, window * 3 / 4);
        const int stride = FrameStride(width) + 8;  // padding that belongs to nobody
        std::vector<uint8_t> memory(kGuardBytes * 2 + size_t(stride) * size_t(height), kGuard);
        FrameView preview(memory.data() + kGuardBytes, width, height, stride);
        for (int row = 0; row < height; ++row) {
            uint8_t* p = preview.row(row);
            for (int x = 0; x < width; ++x, p += 3) p[0] = 50, p[1] = 60, p[2] = 70;
        }
        processor->DrawPreviewOverlay(preview);

        size_t touched = 0;
        for (size_t i = 0; i < kGuardBytes; ++i) touched += (memory[i] != kGuard) + (memory[memory.size() - 1 - i] != kGuard);
        for (int row = 0; row < height; ++row)
            for (int byte = width * 3; byte < stride; ++byte) touched += preview.row(row)[byte] != kGuard;
        EXPECT_EQ(touched, 0u);

        // The logo lies in the part showing the 4:3 frame and is its width / 320 of its size:
        // none at all below one pixel's height.
        const RectLTRB shown = FitRectKeepAspect(320, 240, width, height, true);
        const int logoWidth = int(std::lrint(shown.width() / 320.0 * 60));
        if (logoWidth / 2 >= 1) {
            EXPECT_EQ(PixelAt(preview, shown.right - 2, height - shown.bottom), red);
            EXPECT_EQ(PixelAt(preview, shown.right - 1 - logoWidth, height - shown.bottom + logoWidth / 2 - 1), red);
        } else {
            EXPECT_EQ(CountPixels(preview, red), 0);
        }
        // In an 800 x 600 window the source-less layer covers x 400..800, y 0..300 as shown:
        // a 640 x 480 preview shows its part up to the right edge, dimmed to half.
        if (window == 800 && width == 640) {
            EXPECT_EQ(PixelAt(preview, 639, 479 - 290), (std::vector<int>{25, 30, 35}));
            EXPECT_EQ(PixelAt(preview, 398, 479 - 290), (std::vector<int>{50, 60, 70}));
        }
    }
    // Where the whole plate fits, its corners darken what lies below and nothing beside it.
    Frame preview(640, 480);
    preview.fill(50, 60, 70);
    processor->DrawPreviewOverlay(preview.view());
    const std::vector<int> below = PixelAt(preview.view(), 200, 240);
    const std::vector<int> corner = PixelAt(preview.view(), 262, 222);
    for (int channel = 0; channel < 3; ++channel) EXPECT_LT(corner[channel], below[channel]) << channel;
    EXPECT_EQ(PixelAt(preview.view(), 258, 222), below);
    EXPECT_EQ(PixelAt(preview.view(), 262, 218), below);
}

TEST_F(ComposeTest, LogoScalesWithThePreviewWidth) {
    WritePicture(host, "effect_data/logo/logo.png", 20, 10, QColor(255, 0, 0, 255));
    processor->LoadLogoImage();
    for (auto [width, height, logoWidth] : {std::tuple{320, 240, 20}, {640, 480, 40}, {320, 240, 20}}) {
        Frame preview(width, height);
        processor->DrawPreviewOverlay(preview.view());
        EXPECT_EQ(CountPixels(preview.view(), {0, 0, 255}), logoWidth * logoWidth / 2) << width;
        // Bottom-right as shown, one column left free at the edge.
        EXPECT_EQ(PixelAt(preview.view(), width - 2, 0), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(PixelAt(preview.view(), width - logoWidth - 1, logoWidth / 2 - 1), (std::vector<int>{0, 0, 255}));
        EXPECT_NE(PixelAt(preview.view(), width - logoWidth - 2, 5), (std::vector<int>{0, 0, 255}));
        EXPECT_NE(PixelAt(preview.view(), width - 2, logoWidth / 2), (std::vector<int>{0, 0, 255}));
    }
    processor->EnableLogo(0);
    Frame preview(320, 240);
    processor->DrawPreviewOverlay(preview.view());
    EXPECT_EQ(CountPixels(preview.view(), {0, 0, 255}), 0);
}

// A 16:9 output is shown between bars in a 4:3 preview: the logo sits in the frame's own
// bottom-right corner, sized by the frame's shown width, as the camera draws it, not in the bar.
TEST_F(ComposeTest, TheLogoSitsInTheShownFrameNotInTheBars) {
    WritePicture(host, "effect_data/logo/logo.png", 20, 10, QColor(255, 0, 0, 255));
    processor->LoadLogoImage();
    processor->SetFrameSize(1280, 720);
    Frame preview(320, 240);  // the frame shows as 320 x 180, bars of 30 rows above and below
    processor->DrawPreviewOverlay(preview.view());
    EXPECT_EQ(CountPixels(preview.view(), {0, 0, 255}), 20 * 10);
    EXPECT_EQ(PixelAt(preview.view(), 318, 30), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(PixelAt(preview.view(), 299, 39), (std::vector<int>{0, 0, 255}));
    EXPECT_NE(PixelAt(preview.view(), 318, 29), (std::vector<int>{0, 0, 255})) << "nothing in the bar";
}

TEST_F(ComposeTest, DraggingALayerMovesItInsideTheFrame) {
    CVideoLayer& pip = AddPip();
    pip.SetPosition({20, 60, 180, 180});
    const WindowHandle window = 7;
    processor->OnPreviewMouseMessage(window, WM_LBUTTONDOWN, {30, 70}, 0);
    EXPECT_EQ(processor->GetActiveLayerIndex(), 1);
    EXPECT_EQ(host.captures, 1);
    processor->OnPreviewMouseMessage(window, WM_MOUSEMOVE, {40, 75}, 0);
    EXPECT_EQ(pip.GetPosition(), (RectLTRB{30, 65, 190, 185}));
    processor->OnPreviewMouseMessage(window, WM_MOUSEMOVE, {1000, 1000}, 0);
    EXPECT_EQ(pip.GetPosition(), (RectLTRB{160, 120, 320, 240}));
    host.messages.clear();
    processor->OnPreviewMouseMessage(window, WM_LBUTTONUP, {1000, 1000}, 0);
    processor->OnPreviewMouseMessage(window, WM_LBUTTONUP, {1000, 1000}, 0);
    host.Pump();
    EXPECT_EQ(host.messages, (std::vector<std::vector<long long>>{{WM_SHOW_SOURCES_TAB, 0, 0}}));
    EXPECT_EQ(host.releases, 2);
    processor->OnPreviewMouseMessage(window, WM_MOUSEMOVE, {10, 10}, 0);  // no longer dragged
    EXPECT_EQ(pip.GetPosition(), (RectLTRB{160, 120, 320, 240}));
}

TEST_F(ComposeTest, EffectTakingTheMouseKeepsLayersStill) {
    CVideoLayer& pip = AddPip();
    InvertEffect effect;
    effect.mouseAnswer = kMouseCapture;
    ASSERT_GE(processor->InsertEffectToStack(&effect, -1), 0);
    processor->OnPreviewMouseMessage(7, WM_LBUTTONDOWN, {10, 200}, 0);
    processor->OnPreviewMouseMessage(7, WM_MOUSEMOVE, {50, 100}, 0);
    EXPECT_EQ(processor->GetActiveLayerIndex(), 0);
    EXPECT_EQ(pip.GetPosition(), (RectLTRB{0, 120, 160, 240}));
    processor->DeleteEffectFromStack(0);
}

}  // namespace
}  // namespace composetest

namespace composetest {
namespace {

TEST_F(ComposeTest, OwnPausedPlateAndLogoAreDrawn) {
    host.dataFolder = testsupport::BuildDir() + "/data/";
    processor->LoadPausedImage();
    processor->LoadLogoImage();
    processor->DeleteLayer(0);  // no frame of an active layer in the way
    Frame preview(320, 240);
    processor->DrawPreviewOverlay(preview.view());
    const RectLTRB corner{320 - 64 - 1, 0, 319, 24};  // bottom-right as shown
    EXPECT_GT(CountPixelsNotBlackIn(preview.view(), corner), 50);
    EXPECT_EQ(CountPixelsNotBlackIn(preview.view(), {0, 0, 320, 240}), CountPixelsNotBlackIn(preview.view(), corner));
    processor->PauseVideo(1);
    processor->DrawPreviewOverlay(preview.view());
    int white = 0;  // the word written into the plate
    for (int y = 100; y < 140; ++y)
        for (int x = 100; x < 220; ++x) white += PixelAt(preview.view(), x, y)[1] > 200;
    EXPECT_GT(white, 10);
}

}  // namespace
}  // namespace composetest
