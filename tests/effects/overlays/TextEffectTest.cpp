// The text overlay with fixed text metrics (6 pixels a character, lines 13 high, each character
// a solid block 5 x 10 at its cell's top-left): box layout, blending, ellipses, scrolling and
// dragging.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "app/Messages.h"
#include "effects/TextEffect.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "tests/effects/overlays/OverlayTestSupport.h"
#include "tests/platform/paint/FixedTextMeasurer.h"

using namespace overlaytest;

namespace {

const Bgr kGrey{50, 50, 50};
const Bgr kRed{0, 0, 255};
const Bgr kBlue{255, 0, 0};

class TextEffectTest : public ::testing::Test {
protected:
    TextEffectTest() : effect(nullptr, "Text over video", "Text over video", "", 0, [this] { return now; }) {
        effect.SetBackgroundColor(0x0000FF);  // red
        effect.SetTextColor(0xFF0000);        // blue
        effect.SetBackgroundTransparency(0.0f);
        effect.SetTextTransparency(0.0f);
    }
    void Insert(int width, int height) {
        ASSERT_EQ(effect.SetFrameSize(0, 0, width, height), 1);
        ASSERT_EQ(effect.Start(), 1);
    }

    FixedTextMeasurer measurer;
    ScopedTextMeasurer fixedMetrics{measurer};
    std::chrono::steady_clock::time_point now{};
    CTextEffect effect;
};

TEST_F(TextEffectTest, BoxAndFontFollowTheFrameSize) {
    struct Case {
        int width, height;
        int margin, marginY;
        int fontHeight;
    };
    const Case cases[] = {
        {320, 240, 5, 5, -24},
        {640, 480, 10, 10, -48},
        {1280, 720, 15, 15, -72},  // 16:9: one factor, that of the height
        {480, 360, 7, 7, -36},
        {176, 144, 2, 2, 0},  // below 240 lines the font takes the default height; one factor
    };
    effect.SetText("Hello");
    for (const Case& c : cases) {
        effect.SetFrameSize(0, 0, c.width, c.height);
        effect.Start();
        EXPECT_EQ(effect.GetBox(), (RectLTRB{0, 0, 30 + 2 * c.margin, 13 + 2 * c.marginY})) << c.width;
        EXPECT_EQ(effect.GetMaskFont().height, c.fontHeight) << c.width;
    }
}

TEST_F(TextEffectTest, TransparencyZeroPaintsTheColourAndOneLeavesTheFrame) {
    effect.SetText("Hello");
    Insert(321, 240);
    Frame frame = FilledFrame(321, 240, kGrey);
    effect.ProcessFrame(frame.view());
    EXPECT_EQ(PixelAt(frame, 2, 11), kRed);   // inside the box, beside the text
    EXPECT_EQ(PixelAt(frame, 6, 6), kBlue);   // inside the first character
    EXPECT_EQ(PixelAt(frame, 0, 0), kGrey);   // the box's rounded corner
    EXPECT_EQ(PixelAt(frame, 41, 11), kGrey); // beyond the box

    effect.SetBackgroundTransparency(1.0f);
    effect.SetTextTransparency(1.0f);
    Frame untouched = FilledFrame(321, 240, kGrey);
    effect.ProcessFrame(untouched.view());
    EXPECT_EQ(PixelAt(untouched, 2, 11), kGrey);
    EXPECT_EQ(PixelAt(untouched, 6, 6), kGrey);

    // Not a number is refused: the last value stays.
    effect.SetTextTransparency(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(effect.GetTextTransparency(), 1.0f);
}

TEST_F(TextEffectTest, TextWiderThanTheFrameIsCutWithAnEllipsis) {
    effect.SetText(std::string(60, 'x'));
    Insert(320, 240);
    int width = 0, height = 0;
    effect.GetTextSize(&width, &height);
    EXPECT_EQ(width, 310);
    EXPECT_EQ(effect.GetBox(), (RectLTRB{0, 0, 320, 23}));
    Frame frame = FilledFrame(320, 240, kGrey);
    effect.ProcessFrame(frame.view());
    // 48 characters and "...": 306 pixels of text from x 5; a 52nd character would reach 312.
    EXPECT_EQ(PixelAt(frame, 309, 6), kBlue);
    EXPECT_EQ(PixelAt(frame, 312, 6), kRed);
}

TEST_F(TextEffectTest, HorizontalScrollingWrapsAfterTextAndBox) {
    effect.SetText("Hi");  // 12 wide; the box 22
    Insert(320, 240);
    effect.SetScrolling(1, 0);
    Frame frame = FilledFrame(320, 240, kGrey);
    float offset = 0.0f;
    for (int step = 1; step <= 8; ++step) {
        now += std::chrono::milliseconds(100);  // 4 pixels at 320 wide
        effect.ProcessFrame(frame.view());
        offset = effect.GetScrollOffset();
        EXPECT_FLOAT_EQ(offset, 4.0f * step);
    }
    now += std::chrono::milliseconds(100);
    effect.ProcessFrame(frame.view());
    EXPECT_FLOAT_EQ(effect.GetScrollOffset(), 0.0f);  // past 12 + 22

    // At offset 4 the second copy starts at 34 - 4 = 30, on a whole pixel.
    effect.SetScrolling(1, 0);
    now += std::chrono::milliseconds(100);
    Frame moved = FilledFrame(320, 240, kGrey);
    effect.ProcessFrame(moved.view());
    EXPECT_EQ(PixelAt(moved, 30, 6), kBlue);
    EXPECT_EQ(PixelAt(moved, 29, 6), kGrey);  // left of the box: untouched
}

TEST_F(TextEffectTest, ScrollingAnEmptyLineEnds) {
    effect.SetText("\n");  // no width; below 64 pixels the margins are 0 too
    Insert(60, 40);
    for (int type : {0, 1}) {
        effect.SetScrolling(1, type);
        now += std::chrono::seconds(1);
        Frame frame = FilledFrame(60, 40, kGrey);
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    }
}

TEST_F(TextEffectTest, VerticalScrollingMovesCopiesUpInsideTheBox) {
    effect.SetText("Hi");
    Insert(320, 240);
    effect.SetScrolling(1, 1);
    now += std::chrono::milliseconds(100);  // 4 pixels at 240 high
    Frame frame = FilledFrame(320, 240, kGrey);
    effect.ProcessFrame(frame.view());
    EXPECT_FLOAT_EQ(effect.GetScrollOffset(), 4.0f);
    // Copy 0 starts at y -4 and is clipped at y 5; its blocks end at y 6.
    EXPECT_EQ(PixelAt(frame, 6, 5), kBlue);
    EXPECT_EQ(PixelAt(frame, 6, 6), kRed);
}

TEST_F(TextEffectTest, DragStopsAtTheEdgeAndKeepsTheRelativePlace) {
    effect.SetText("Hello");
    Insert(320, 240);
    const FramePoint grab{10, 10};
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONDOWN, &grab, 0), kMouseCapture);
    const FramePoint right{1000, 100};
    EXPECT_EQ(effect.OnMouseMessage(WM_MOUSEMOVE, &right, 0), kMouseDone);
    EXPECT_EQ(effect.GetBox(), (RectLTRB{280, 90, 320, 113}));
    const FramePoint middle{170, 130};
    effect.OnMouseMessage(WM_MOUSEMOVE, &middle, 0);
    effect.OnMouseMessage(WM_LBUTTONUP, &middle, 0);
    int x = 0, y = 0;
    effect.GetPosition(&x, &y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);
    effect.SetFrameSize(320, 240, 640, 480);
    EXPECT_EQ(effect.GetBox().left, 320);
    EXPECT_EQ(effect.GetBox().top, 240);
    const FramePoint outside{5, 5};
    EXPECT_EQ(effect.OnMouseMessage(WM_LBUTTONDOWN, &outside, 0), kMouseDone);
}

// The user's text is drawn as typed: an ampersand is a character like any other, never a
// mark that hides itself and underlines the next one. Each cell of the first line is read
// back as '#' (its character's block), ' ' (none, a space), '_' or '=' (the same with a line
// below the blocks, as an underline draws it).
TEST_F(TextEffectTest, AmpersandsAreDrawnAsTyped) {
    const std::string texts[] = {"Q&A: Tom & Jerry, R&&D", "&", "&&", "a&", "&x"};
    Insert(320, 240);
    for (const std::string& text : texts) {
        effect.SetText(text);
        int width = 0, height = 0;
        effect.GetTextSize(&width, &height);
        EXPECT_EQ(width, 6 * int(text.size())) << text;
        Frame frame = FilledFrame(320, 240, kGrey);
        effect.ProcessFrame(frame.view());
        std::string expected, shown;
        for (size_t i = 0; i < text.size(); ++i) {
            const int x = 5 + 6 * int(i) + 2;  // the text starts at 5 (the margin), 6 a cell
            bool underlined = false;
            for (int y = 15; y < 18; ++y) underlined = underlined || PixelAt(frame, x, y) == kBlue;
            const bool block = PixelAt(frame, x, 6) == kBlue;
            expected += text[i] == ' ' ? ' ' : '#';
            shown += block ? (underlined ? '=' : '#') : (underlined ? '_' : ' ');
        }
        EXPECT_EQ(shown, expected) << text;
    }
}

TEST_F(TextEffectTest, EmptyTextDrawsNothing) {
    Insert(320, 240);
    Frame frame = FilledFrame(320, 240, kGrey);
    effect.ProcessFrame(frame.view());
    EXPECT_EQ(PixelAt(frame, 2, 11), kGrey);
}

// The same with the real fonts: the text is measured as the literal text measures.
TEST(TextEffectRealFontTest, AmpersandsAreMeasuredAsTyped) {
    CTextEffect effect(nullptr, "Text over video", "Text over video", "", 0);
    ASSERT_EQ(effect.SetFrameSize(0, 0, 640, 480), 1);
    ASSERT_EQ(effect.Start(), 1);
    const std::string text = "Q&A: Tom & Jerry, R&&D";
    effect.SetText(text);
    int width = 0, height = 0;
    effect.GetTextSize(&width, &height);
    MemoryDc measuring(1, 1);
    measuring.SelectFont(effect.GetMaskFont());
    Rect literal(0, 0, 640, 480);
    measuring.DrawText(QString::fromStdString(text), literal, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(width, literal.Width());
    EXPECT_EQ(height, literal.Height());
}

}  // namespace
