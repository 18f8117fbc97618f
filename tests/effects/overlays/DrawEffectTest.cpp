// Drawing over video: strokes painted with the mouse, the key colour, the fill, replaying at
// another size, the canvas handed out bottom-up, and the stroke file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "effects/DrawEffect.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace {

const Bgr kGrey{50, 50, 50};
const Bgr kKey{100, 100, 100};
const Bgr kRed{0, 0, 255};
constexpr COLORREF kRedColour = RGB(255, 0, 0);

class DrawEffectTest : public ::testing::Test {
protected:
    DrawEffectTest() {
        effect.EnableDrawing(1);
        effect.SetColor(kRedColour);
    }
    void Insert(int width, int height) {
        ASSERT_EQ(effect.SetFrameSize(0, 0, width, height), 1);
        ASSERT_EQ(effect.Start(), 1);
    }
    int Stroke(std::vector<FramePoint> points) {
        int pressed = effect.OnMouseMessage(WM_LBUTTONDOWN, &points[0], 0);
        for (size_t i = 1; i < points.size(); ++i) effect.OnMouseMessage(WM_MOUSEMOVE, &points[i], 0);
        effect.OnMouseMessage(WM_LBUTTONUP, &points.back(), 0);
        return pressed;
    }
    // The canvas pixel (x, y), picture coordinates, from the bottom-up bits.
    Bgr CanvasAt(const std::vector<uint8_t>& bits, int width, int height, int x, int y) {
        const uint8_t* p = bits.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3;
        return Bgr{p[0], p[1], p[2]};
    }
    int Drawn(int width, int height) {
        const std::vector<uint8_t> bits = effect.GetCanvasBits();
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) count += CanvasAt(bits, width, height, x, y) != kKey;
        return count;
    }

    CDrawEffect effect{nullptr, "Drawing over video", "Drawing over video", "", 0};
};

TEST_F(DrawEffectTest, ClickLeavesADotAndStrokesReachTheFrameWhereDrawn) {
    Insert(321, 240);
    effect.SetToolType(CDrawEffect::kPen);
    EXPECT_EQ(Stroke({{100, 50}}), kMouseCapture);
    const int dot = Drawn(321, 240);
    EXPECT_GE(dot, 1);
    EXPECT_LE(dot, 4);  // two pixels wide
    effect.SetToolType(CDrawEffect::kBrush);
    Stroke({{200, 150}});
    const int brush = Drawn(321, 240) - dot;  // a round dot 10 wide
    EXPECT_GT(brush, 50);
    EXPECT_LT(brush, 110);

    Frame frame = FilledFrame(321, 240, kGrey);
    effect.ProcessFrame(frame.view());
    EXPECT_EQ(PixelAt(frame, 200, 150), kRed);
    EXPECT_EQ(PixelAt(frame, 100, 50), kRed);
    EXPECT_EQ(PixelAt(frame, 150, 100), kGrey);
    const std::vector<uint8_t> bits = effect.GetCanvasBits();
    ASSERT_EQ(bits.size(), size_t(321) * 240 * 3);
    EXPECT_EQ(CanvasAt(bits, 321, 240, 200, 150), kRed);
}

TEST_F(DrawEffectTest, KeyColourStrokesLeaveNothingVisible) {
    Insert(320, 240);
    effect.SetColor(CDrawEffect::kKeyColor);
    Stroke({{10, 10}, {300, 200}});
    Frame frame = FilledFrame(320, 240, kGrey);
    effect.ProcessFrame(frame.view());
    int changed = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) changed += PixelAt(frame, x, y) != kGrey;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(effect.GetStrokes().size(), 2u);
}

TEST_F(DrawEffectTest, EraserOnAnEmptyDrawingMakesNoCanvas) {
    effect.SetToolType(CDrawEffect::kEraser);
    const FramePoint point{5, 5};
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONDOWN, &point, 0), kMouseDone);
    EXPECT_FALSE(effect.HasCanvas());
    EXPECT_TRUE(effect.GetStrokes().empty());
    EXPECT_TRUE(effect.GetCanvasBits().empty());
    effect.EnableDrawing(0);
    effect.SetToolType(CDrawEffect::kBrush);
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONDOWN, &point, 0), kMouseDone);  // drawing switched off
    EXPECT_FALSE(effect.HasCanvas());
}

TEST_F(DrawEffectTest, FillOnItsOwnColourChangesNothingButIsRecorded) {
    Insert(64, 48);
    effect.SetToolType(CDrawEffect::kFill);
    Stroke({{10, 10}});
    EXPECT_EQ(Drawn(64, 48), 64 * 48);  // the whole empty canvas
    Stroke({{20, 20}});
    EXPECT_EQ(Drawn(64, 48), 64 * 48);
    ASSERT_EQ(effect.GetStrokes().size(), 2u);
    EXPECT_EQ(effect.GetStrokes()[1].tool, CDrawEffect::kFill);
    const FramePoint outside{100, 100};  // outside the frame: recorded, nothing filled
    effect.SetColor(RGB(0, 255, 0));
    effect.OnMouseMessage(WM_LBUTTONDOWN, &outside, 0);
    EXPECT_EQ(effect.GetStrokes().size(), 3u);
    EXPECT_EQ(CanvasAt(effect.GetCanvasBits(), 64, 48, 5, 5), kRed);
}

TEST_F(DrawEffectTest, StrokesReplayAtDoubleSizeWithDoubleBrushes) {
    Insert(320, 240);
    effect.SetToolType(CDrawEffect::kBrush);
    Stroke({{10, 10}, {50, 10}});
    effect.SetToolType(CDrawEffect::kPen);
    Stroke({{10, 100}, {50, 100}});
    const std::vector<CDrawEffect::StrokeRecord> strokes = effect.GetStrokes();
    ASSERT_EQ(strokes.size(), 4u);  // press and move of each
    EXPECT_EQ(strokes[1].x0, 10);
    EXPECT_EQ(strokes[1].x1, 50);
    EXPECT_EQ(strokes[1].width, 10);
    EXPECT_EQ(strokes[1].colour, kRedColour);

    effect.SetFrameSize(320, 240, 640, 480);
    const std::vector<uint8_t> bits = effect.GetCanvasBits();
    EXPECT_EQ(CanvasAt(bits, 640, 480, 60, 29), kRed);  // 20 wide around y 20
    EXPECT_EQ(CanvasAt(bits, 640, 480, 60, 32), kKey);
    EXPECT_EQ(CanvasAt(bits, 640, 480, 60, 200), kRed);  // the pen stays one pixel
    EXPECT_EQ(CanvasAt(bits, 640, 480, 60, 201), kKey);
    EXPECT_EQ(CanvasAt(bits, 640, 480, 60, 199), kKey);
}

TEST_F(DrawEffectTest, BrushSizeOutsideTheListRecordsWidthZero) {
    Insert(320, 240);
    effect.SetBrushSize(3);
    Stroke({{10, 10}});
    ASSERT_EQ(effect.GetStrokes().size(), 1u);
    EXPECT_EQ(effect.GetStrokes()[0].width, 0);
}

// A stroke file that cannot be written (a full disk) keeps the one written before, and the log
// says why with the system's reason.
TEST_F(DrawEffectTest, AStrokeFileThatCannotBeWrittenIsLoggedAndKeepsTheOldOne) {
    Insert(320, 240);
    Stroke({{10, 10}, {20, 20}});
    ScratchProfile profile;
    ASSERT_EQ(effect.SavePersistentSettings(&profile), 1);
    const std::string before = testsupport::ReadFile(CDrawEffect::StrokeFilePath());
    Stroke({{30, 30}});
    testsupport::TempFolder folder;
    ASSERT_TRUE(g_LogFile.Open(folder.file("error.log"), "w"));
    platform::testing::FailNextSafeWrites(1000);
    const int saved = effect.SavePersistentSettings(&profile);
    platform::testing::FailNextSafeWrites(0);
    g_LogFile.Close();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testsupport::ReadFile(CDrawEffect::StrokeFilePath()), before);
    const std::string log = testsupport::ReadFile(folder.file("error.log"));
    EXPECT_NE(log.find("Couldn't save the drawing"), std::string::npos) << log;
    EXPECT_NE(log.find(std::strerror(ENOSPC)), std::string::npos) << log;
}

TEST_F(DrawEffectTest, StrokeFileIsWrittenAndDeletedAfterRemoval) {
    Insert(320, 240);
    Stroke({{10, 10}, {20, 20}});
    ScratchProfile profile;
    effect.SavePersistentSettings(&profile);
    ASSERT_TRUE(std::filesystem::exists(CDrawEffect::StrokeFilePath()));
    EXPECT_EQ(std::filesystem::file_size(CDrawEffect::StrokeFilePath()), 4u + 2 * 32);

    CDrawEffect reloaded(nullptr, "Drawing over video", "Drawing over video", "", 0);
    reloaded.LoadPersistentSettings(&profile);
    EXPECT_EQ(reloaded.GetStrokes().size(), 2u);
    EXPECT_EQ(reloaded.GetColor(), kRedColour);

    effect.Stop();  // taken out of the stack: the drawing is gone
    effect.SavePersistentSettings(&profile);
    EXPECT_FALSE(std::filesystem::exists(CDrawEffect::StrokeFilePath()));
}

}  // namespace
