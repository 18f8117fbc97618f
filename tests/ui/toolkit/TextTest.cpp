// Text output and layout measured with the fixed-metrics measurer (6 pixels a character,
// ascent 10, descent 3), so that positions are exact.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QString>

#include <string>

#include "tests/platform/paint/FixedMetricsDc.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "ui/toolkit/Window.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kInk = 0x0000FF;
constexpr COLORREF kPaper = 0x00FF00;

class TextTest : public testing::Test {
protected:
    TextTest() : dc_(120, 60) {
        dc_.SetTextMeasurer(&fixed_);
        dc_.FillSolidRect(Rect(0, 0, 120, 60), kWhite);
        dc_.SetTextColor(kInk);
        dc_.SetBkMode(TRANSPARENT);
    }
    // Where characters were written on a text row: '#' for each cell whose block is inked.
    std::string Cells(int y, int x0, int count) {
        std::string cells;
        for (int i = 0; i < count; ++i) cells += dc_.GetPixel(x0 + i * 6, y) == kInk ? '#' : '.';
        return cells;
    }
    // The left edge of the first inked pixel on a row, or -1.
    int FirstInk(int y) {
        for (int x = 0; x < 120; ++x)
            if (dc_.GetPixel(x, y) == kInk) return x;
        return -1;
    }

    FixedTextMeasurer fixed_{6, 10, 3};
    MemoryDc dc_;
};

TEST_F(TextTest, TextOutWritesAtTheCellTopAndFillsItWhenOpaque) {
    dc_.SetBkMode(OPAQUE);
    dc_.SetBkColor(kPaper);
    dc_.TextOut(10, 5, QStringLiteral("ab c"));
    EXPECT_EQ(Cells(5, 10, 5), "##.#.");
    EXPECT_EQ(dc_.GetPixel(15, 5), kPaper);   // the gap of each cell
    EXPECT_EQ(dc_.GetPixel(10, 17), kPaper);  // descent row still in the cell
    EXPECT_EQ(dc_.GetPixel(10, 18), kWhite);
    EXPECT_EQ(dc_.GetPixel(34, 5), kWhite);
    EXPECT_EQ(dc_.GetTextExtent(QStringLiteral("ab c")), (Size{24, 13}));
    EXPECT_EQ(dc_.GetTextMetrics().ascent, 10);
}

TEST_F(TextTest, JustificationSpreadsExtraPixelsOverTheNextSpaces) {
    dc_.SetTextJustification(5, 2);  // 3 pixels to the first space, 2 to the second
    EXPECT_EQ(dc_.GetTextExtent(QStringLiteral("a b c")).cx, 35);
    dc_.TextOut(0, 0, QStringLiteral("a b"));  // uses the first space
    EXPECT_EQ(FirstInk(0), 0);
    EXPECT_EQ(dc_.GetPixel(12 + 3, 0), kInk);  // "b" moved right by 3
    EXPECT_EQ(dc_.GetPixel(12 + 2, 0), kWhite);
    EXPECT_EQ(dc_.GetTextExtent(QStringLiteral(" c")).cx, 14);  // the second space's share
    dc_.SetTextJustification(0, 0);
    EXPECT_EQ(dc_.GetTextExtent(QStringLiteral("a b c")).cx, 30);
}

TEST_F(TextTest, DrawTextAlignsSingleLines) {
    struct Case {
        unsigned format;
        int expectedX;
        int expectedY;
    };
    // A 4-character text (24 x 13) in the rectangle 10..110 x 5..45.
    const Case cases[] = {
        {DT_SINGLELINE, 10, 5},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 10 + (100 - 24) / 2, 5 + (40 - 13) / 2},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 110 - 24, 45 - 13},
    };
    for (const Case& c : cases) {
        dc_.FillSolidRect(Rect(0, 0, 120, 60), kWhite);
        Rect rect(10, 5, 110, 45);
        const int height = dc_.DrawText(QStringLiteral("abcd"), rect, c.format);
        EXPECT_EQ(FirstInk(c.expectedY), c.expectedX) << c.format;
        EXPECT_EQ(FirstInk(c.expectedY - 1), -1) << c.format;
        const bool fromTop = !(c.format & (DT_VCENTER | DT_BOTTOM));
        EXPECT_EQ(height, fromTop ? 13 : c.expectedY + 13 - 5) << c.format;
    }
}

TEST_F(TextTest, DrawTextEllipsisPrefixAndClipping) {
    Rect narrow(0, 0, 40, 13);  // room for 6 characters
    dc_.DrawText(QStringLiteral("abcdefghij"), narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    EXPECT_EQ(Cells(0, 0, 7), "######.");  // "abc..." (the fixed measurer inks dots too)

    Rect clipped(0, 20, 20, 33);
    dc_.DrawText(QStringLiteral("abcdefgh"), clipped, DT_SINGLELINE);
    EXPECT_EQ(dc_.GetPixel(18, 20), kInk);
    EXPECT_EQ(dc_.GetPixel(24, 20), kWhite);  // cut at the rectangle's edge
    Rect unclipped(0, 40, 20, 53);
    dc_.DrawText(QStringLiteral("abcdefgh"), unclipped, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_EQ(dc_.GetPixel(24, 40), kInk);

    dc_.FillSolidRect(Rect(0, 0, 120, 60), kWhite);
    Rect prefixed(60, 0, 120, 20);
    dc_.DrawText(QStringLiteral("&a&&b"), prefixed, DT_SINGLELINE);
    EXPECT_EQ(Cells(0, 60, 4), "###.");       // "a&b"
    EXPECT_EQ(dc_.GetPixel(60, 11), kInk);    // underline under "a" below the baseline
    EXPECT_EQ(dc_.GetPixel(66, 11), kWhite);
}

TEST_F(TextTest, EllipsisKeepsTheLongestStartThatFitsWithTheDots) {
    struct Case {
        int width;
        const char* cells;  // the 11 cells from the left: the kept start, then the dots
    };
    const Case cases[] = {
        {60, "##########."},  // "abcdefghij" fits whole
        {59, "#########.."},  // "abcdef..."
        {24, "####......."},  // "a..."
        {23, "###........"},  // only "..." (drawn whole: no clipping asked)
    };
    for (const Case& c : cases) {
        dc_.FillSolidRect(Rect(0, 0, 120, 60), kWhite);
        Rect rect(0, 0, c.width, 13);
        dc_.DrawText(QStringLiteral("abcdefghij"), rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
        EXPECT_EQ(Cells(0, 0, 11), c.cells) << c.width;
    }
}

TEST_F(TextTest, DrawTextBreaksWordsAndMeasuresWithCalcRect) {
    Rect rect(0, 0, 60, 60);  // 10 characters a line
    const int height = dc_.DrawText(QStringLiteral("one two three four"), rect, DT_WORDBREAK);
    EXPECT_EQ(height, 2 * 13);
    EXPECT_EQ(Cells(0, 0, 10), "###.###...");   // "one two"
    EXPECT_EQ(Cells(13, 0, 10), "#####.####");  // "three four"

    Rect measured(5, 5, 5, 5);
    dc_.DrawText(QStringLiteral("ab\ncdef"), measured, DT_CALCRECT);
    EXPECT_EQ(measured, Rect(5, 5, 5 + 24, 5 + 26));
    Rect longWord(0, 0, 12, 0);
    dc_.DrawText(QStringLiteral("abcdef gh"), longWord, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(longWord, Rect(0, 0, 36, 26));  // a word wider than the line stays whole
}

// A control that paints its caption centred through a Dc over itself, as controls do.
class CaptionControl : public Window {
protected:
    void paintEvent(QPaintEvent*) override {
        Dc dc(this);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(kInk);
        Rect client(0, 0, width(), height());
        dc.DrawText(QStringLiteral("Play"), client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
};

TEST(TextFixtureTest, WidgetsRenderOffscreenWithFixedMetrics) {
    CaptionControl control;
    control.resize(60, 21);
    const FixedTextMeasurer fixed(5, 9, 2);
    const QImage image = widgetrender::Render(control, kWhite, &fixed);
    ASSERT_EQ(image.size(), QSize(60, 21));
    // "Play" is 20 x 11: it starts at (60 - 20) / 2 = 20 and (21 - 11) / 2 = 5.
    auto inkAt = [&](int x, int y) { return widgetrender::ColorAt(image, x, y) == kInk; };
    EXPECT_TRUE(inkAt(20, 5));
    EXPECT_FALSE(inkAt(19, 5));
    EXPECT_FALSE(inkAt(20, 4));
    EXPECT_TRUE(inkAt(38, 13));   // last character block: 35..38 x 5..13
    EXPECT_FALSE(inkAt(39, 13));
    EXPECT_EQ(widgetrender::ColorAt(image, 60, 0), CLR_INVALID);
    // Outside a render, Dcs measure with the fonts again.
    EXPECT_NE(&DefaultTextMeasurer(), static_cast<const TextMeasurer*>(&fixed));

    FixedMetricsDc dc(40, 20);
    EXPECT_EQ(dc.GetTextExtent(QStringLiteral("abc")), (Size{18, 13}));
    EXPECT_EQ(dc.GetPixel(39, 19), kWhite);
}

}  // namespace
