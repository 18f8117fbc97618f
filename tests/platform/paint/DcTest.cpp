// The painting facade draws exact pixels into a MemoryDc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QString>

#include <string>

#include "tests/platform/paint/FixedTextMeasurer.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/SysColor.h"

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kGreen = 0x00FF00;

// One text row of the picture: '#' where the pixel has the colour, '.' elsewhere.
std::string Row(const Dc& dc, int y, int x0, int x1, COLORREF colour) {
    std::string row;
    for (int x = x0; x < x1; ++x) row += dc.GetPixel(x, y) == colour ? '#' : '.';
    return row;
}
std::string Column(const Dc& dc, int x, int y0, int y1, COLORREF colour) {
    std::string column;
    for (int y = y0; y < y1; ++y) column += dc.GetPixel(x, y) == colour ? '#' : '.';
    return column;
}

TEST(DcTest, FillsAndFramesCoverExactlyTheirRectangles) {
    MemoryDc dc(10, 8);
    dc.FillSolidRect(Rect(0, 0, 10, 8), kWhite);
    dc.FrameRect(Rect(1, 1, 9, 7), kRed);
    EXPECT_EQ(Row(dc, 1, 0, 10, kRed), ".########.");
    EXPECT_EQ(Row(dc, 3, 0, 10, kRed), ".#......#.");
    EXPECT_EQ(Row(dc, 6, 0, 10, kRed), ".########.");
    EXPECT_EQ(Row(dc, 7, 0, 10, kRed), "..........");
    dc.FillRect(Rect(2, 2, 4, 3), Brush::Solid(kBlue));
    dc.FillRect(Rect(4, 2, 6, 3), Brush::Null());
    EXPECT_EQ(Row(dc, 2, 0, 10, kBlue), "..##......");
    EXPECT_EQ(dc.GetPixel(4, 2), kWhite);
    EXPECT_EQ(dc.GetPixel(10, 0), CLR_INVALID);
}

TEST(DcTest, LinesLeaveOutTheirEndPointAndFollowThePenStyle) {
    MemoryDc dc(40, 12);
    dc.FillSolidRect(Rect(0, 0, 40, 12), kWhite);
    dc.SelectPen(Pen{PS_SOLID, 1, kRed});
    dc.MoveTo(2, 1);
    dc.LineTo(8, 1);
    EXPECT_EQ(Row(dc, 1, 0, 10, kRed), "..######..");
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{8, 1}));
    dc.LineTo(8, 4);  // on down from there
    EXPECT_EQ(Column(dc, 8, 0, 6, kRed), ".###..");
    dc.MoveTo(0, 5);
    dc.LineTo(4, 9);  // 45 degrees
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.GetPixel(i, 5 + i), kRed) << i;
    EXPECT_EQ(dc.GetPixel(4, 9), kWhite);

    dc.SelectPen(Pen{PS_DOT, 1, kBlue});
    dc.SetBkMode(TRANSPARENT);
    dc.MoveTo(0, 10);
    dc.LineTo(14, 10);
    EXPECT_EQ(Row(dc, 10, 0, 15, kBlue), "###...###...##.");
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kGreen);
    dc.MoveTo(0, 11);
    dc.LineTo(12, 11);
    EXPECT_EQ(Row(dc, 11, 0, 12, kGreen), "...###...###");  // gaps in the background colour

    dc.SelectPen(Pen{PS_NULL, 1, kBlue});
    dc.MoveTo(20, 1);
    dc.LineTo(30, 1);
    EXPECT_EQ(Row(dc, 1, 20, 30, kBlue), "..........");
}

TEST(DcTest, WidePensCentreOnTheLine) {
    MemoryDc dc(30, 12);
    dc.FillSolidRect(Rect(0, 0, 30, 12), kWhite);
    dc.SelectPen(Pen{PS_SOLID, 3, kRed});
    dc.MoveTo(5, 6);
    dc.LineTo(25, 6);
    EXPECT_EQ(Column(dc, 15, 3, 10, kRed), "..###..");
}

TEST(DcTest, WidePensDashInPenWidthsWithoutClosingTheGaps) {
    struct Case {
        int style;
        const char* row;  // the middle row of a 3-pixel line from x = 0
    };
    const Case cases[] = {
        {PS_DOT, "###...###...###..."},
        {PS_DASH, "#########...######"},
        {PS_DASHDOT, "#########...###..."},
        {PS_SOLID, "##################"},
    };
    for (const Case& c : cases) {
        MemoryDc dc(30, 5);
        dc.FillSolidRect(Rect(0, 0, 30, 5), kWhite);
        dc.SelectPen(Pen{c.style, 3, kRed});
        dc.MoveTo(0, 2);
        dc.LineTo(30, 2);
        EXPECT_EQ(Row(dc, 2, 0, 18, kRed), c.row) << c.style;
        EXPECT_EQ(Row(dc, 1, 0, 18, kRed), c.row) << c.style;
        EXPECT_EQ(Row(dc, 4, 0, 18, kRed), std::string(18, '.')) << c.style;
    }
}

TEST(DcTest, RectanglesAndRoundRectanglesUseThePenAndBrush) {
    MemoryDc dc(24, 20);
    dc.FillSolidRect(Rect(0, 0, 24, 20), kWhite);
    dc.SelectPen(Pen{PS_SOLID, 1, kRed});
    dc.SelectBrush(Brush::Solid(kBlue));
    dc.Rectangle(Rect(0, 0, 6, 5));
    EXPECT_EQ(Row(dc, 0, 0, 7, kRed), "######.");
    EXPECT_EQ(Row(dc, 2, 0, 7, kRed), "#....#.");
    EXPECT_EQ(Row(dc, 2, 0, 7, kBlue), ".####..");
    EXPECT_EQ(Row(dc, 4, 0, 7, kRed), "######.");

    dc.RoundRect(Rect(4, 6, 22, 20), 7, 7);
    EXPECT_EQ(dc.GetPixel(4, 6), kWhite);     // the corner is cut off
    EXPECT_EQ(dc.GetPixel(21, 19), kWhite);
    EXPECT_EQ(dc.GetPixel(13, 6), kRed);      // edges in the pen colour
    EXPECT_EQ(dc.GetPixel(4, 13), kRed);
    EXPECT_EQ(dc.GetPixel(21, 13), kRed);
    EXPECT_EQ(dc.GetPixel(13, 19), kRed);
    EXPECT_EQ(dc.GetPixel(13, 20), CLR_INVALID);
    EXPECT_EQ(dc.GetPixel(13, 13), kBlue);    // inside in the brush colour

    dc.SelectBrush(Brush::Null());
    dc.FillSolidRect(Rect(0, 0, 24, 20), kWhite);
    dc.RoundRect(Rect(4, 6, 22, 20), 7, 7);
    EXPECT_EQ(dc.GetPixel(13, 13), kWhite);
}

TEST(DcTest, ClippingLimitsEveryKindOfDrawing) {
    MemoryDc dc(20, 10);
    dc.FillSolidRect(Rect(0, 0, 20, 10), kWhite);
    dc.SaveDC();
    dc.IntersectClipRect(Rect(2, 0, 18, 10));
    dc.ExcludeClipRect(Rect(5, 0, 10, 10));
    dc.FillSolidRect(Rect(0, 0, 20, 1), kRed);
    dc.SelectPen(Pen{PS_SOLID, 1, kRed});
    dc.MoveTo(0, 2);
    dc.LineTo(20, 2);
    QImage blue(20, 1, QImage::Format_RGB32);
    blue.fill(0xFF0000FFu);
    dc.BitBlt(0, 4, 20, 1, blue, 0, 0, SRCCOPY);
    dc.RestoreDC();
    dc.FillSolidRect(Rect(0, 6, 20, 7), kRed);  // the clip went with RestoreDC
    EXPECT_EQ(Row(dc, 0, 0, 20, kRed), "..###.....########..");
    EXPECT_EQ(Row(dc, 2, 0, 20, kRed), "..###.....########..");
    EXPECT_EQ(Row(dc, 4, 0, 20, kBlue), "..###.....########..");
    EXPECT_EQ(Row(dc, 6, 0, 20, kRed), "####################");
}

TEST(DcTest, FocusRectangleInvertsEveryOtherBorderPixelAndUndoesItself) {
    MemoryDc dc(8, 6);
    dc.FillSolidRect(Rect(0, 0, 8, 6), kWhite);
    dc.DrawFocusRect(Rect(0, 0, 8, 6));
    EXPECT_EQ(Row(dc, 0, 0, 8, kBlack), "#.#.#.#.");
    EXPECT_EQ(Row(dc, 3, 0, 8, kBlack), ".......#");
    EXPECT_EQ(Row(dc, 2, 1, 7, kBlack), "......");
    dc.DrawFocusRect(Rect(0, 0, 8, 6));
    for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(dc, y, 0, 8, kWhite), "########");
    // The checkerboard stays on device pixels when the origin moves by one.
    dc.SetViewportOrg(Point{1, 0});
    dc.DrawFocusRect(Rect(-1, 0, 7, 6));
    EXPECT_EQ(Row(dc, 0, -1, 7, kBlack), "#.#.#.#.");
}

TEST(DcTest, RasterOperationsCombineMaskAndPicture) {
    // Mask black where the picture is opaque, white where it is transparent; the picture is
    // black where transparent. SRCAND then SRCPAINT puts the picture over the background.
    QImage mask(3, 1, QImage::Format_RGB32);
    QImage picture(3, 1, QImage::Format_RGB32);
    const uint32_t maskPixels[] = {0xFF000000, 0xFFFFFFFF, 0xFF000000};
    const uint32_t picturePixels[] = {0xFFFF0000, 0xFF000000, 0xFF00FF00};
    for (int x = 0; x < 3; ++x) {
        mask.setPixel(x, 0, maskPixels[x]);
        picture.setPixel(x, 0, picturePixels[x]);
    }
    MemoryDc dc(3, 1);
    dc.FillSolidRect(Rect(0, 0, 3, 1), 0x808080);
    EXPECT_TRUE(dc.BitBlt(0, 0, 3, 1, mask, 0, 0, SRCAND));
    EXPECT_TRUE(dc.BitBlt(0, 0, 3, 1, picture, 0, 0, SRCPAINT));
    EXPECT_EQ(dc.GetPixel(0, 0), kRed);
    EXPECT_EQ(dc.GetPixel(1, 0), 0x808080u);
    EXPECT_EQ(dc.GetPixel(2, 0), kGreen);
    EXPECT_TRUE(dc.BitBlt(0, 0, 3, 1, picture, 0, 0, SRCINVERT));
    EXPECT_EQ(dc.GetPixel(0, 0), 0u);
    EXPECT_FALSE(dc.BitBlt(0, 0, 3, 1, picture, 0, 0, 0x12345678));  // unknown operation

    // A copy between two 32-bit DIBs keeps the alpha byte as GDI does.
    MemoryDc source(2, 1, true);
    source.Pixels().setPixel(0, 0, 0x00102030u);
    source.Pixels().setPixel(1, 0, 0x80102030u);
    MemoryDc target(2, 1, true);
    target.BitBlt(0, 0, 2, 1, source, 0, 0, SRCCOPY);
    EXPECT_EQ(target.GetImage().pixel(0, 0), 0x00102030u);
    EXPECT_EQ(target.GetImage().pixel(1, 0), 0x80102030u);
}

TEST(DcTest, CopiesWithinOneImageReadTheSourceAsItWasBefore) {
    // Scrolling a row by two pixels either way, and a copy onto itself stretched.
    struct Case {
        int destX;
        int sourceX;
        const char* row;
    };
    const Case cases[] = {
        {2, 0, "RRRRGGBB"},  // right: read naively, the copy would run over its own output
        {0, 2, "GGBBWWWW"},  // left
    };
    const COLORREF colours[] = {kRed, kGreen, kBlue, kWhite};
    for (const Case& c : cases) {
        MemoryDc dc(8, 1);
        for (int x = 0; x < 8; ++x) dc.SetPixel(x, 0, colours[(x / 2) % 4]);
        dc.BitBlt(c.destX, 0, 6, 1, dc, c.sourceX, 0, SRCCOPY);
        std::string row;
        for (int x = 0; x < 8; ++x) {
            const COLORREF pixel = dc.GetPixel(x, 0);
            row += pixel == kRed ? 'R' : pixel == kGreen ? 'G' : pixel == kBlue ? 'B' : pixel == kWhite ? 'W' : '?';
        }
        EXPECT_EQ(row, c.row) << c.destX;
    }
    MemoryDc dc(4, 1);
    dc.SetPixel(0, 0, kRed);
    dc.SetPixel(1, 0, kBlue);
    dc.StretchBlt(Rect(0, 0, 4, 1), dc, Rect(0, 0, 2, 1), SRCCOPY);
    EXPECT_EQ(Row(dc, 0, 0, 4, kRed), "##..");
    EXPECT_EQ(Row(dc, 0, 0, 4, kBlue), "..##");
}

TEST(DcTest, StretchCopiesTakeTheNearestPixelAndImagesBlendByAlpha) {
    MemoryDc source(2, 2);
    source.SetPixel(0, 0, kRed);
    source.SetPixel(1, 0, kGreen);
    source.SetPixel(0, 1, kBlue);
    source.SetPixel(1, 1, kWhite);
    MemoryDc dc(4, 4);
    EXPECT_TRUE(dc.StretchBlt(Rect(0, 0, 4, 4), source, Rect(0, 0, 2, 2), SRCCOPY));
    EXPECT_EQ(Row(dc, 0, 0, 4, kRed), "##..");
    EXPECT_EQ(Row(dc, 1, 0, 4, kGreen), "..##");
    EXPECT_EQ(Row(dc, 3, 0, 4, kBlue), "##..");
    EXPECT_EQ(Row(dc, 2, 0, 4, kWhite), "..##");

    QImage half(1, 1, QImage::Format_ARGB32);
    half.setPixel(0, 0, qRgba(255, 255, 255, 255));
    dc.FillSolidRect(Rect(0, 0, 4, 4), kBlack);
    dc.DrawImage(half, Rect(1, 1, 3, 3));  // stretched
    EXPECT_EQ(Row(dc, 2, 0, 4, kWhite), ".##.");
    QImage clear(1, 1, QImage::Format_ARGB32);
    clear.setPixel(0, 0, qRgba(255, 0, 0, 0));
    dc.DrawImage(clear, 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
}

TEST(DcTest, ViewportOriginMovesDrawingAndReading) {
    MemoryDc dc(10, 10);
    dc.SetViewportOrg(Point{3, 4});
    dc.FillSolidRect(Rect(0, 0, 2, 1), kRed);
    dc.SetViewportOrg(Point{0, 0});
    EXPECT_EQ(Row(dc, 4, 0, 6, kRed), "...##.");
}

TEST(DcTest, EtchedEdgesAndEmbossedTextUseTheSystemColours) {
    MemoryDc dc(20, 6);
    dc.FillSolidRect(Rect(0, 0, 20, 6), 0x00FF00);
    dc.DrawEdge(Rect(2, 1, 18, 5), EDGE_ETCHED, BF_TOP);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    ASSERT_NE(shadow, light);
    EXPECT_EQ(dc.GetPixel(2, 1), shadow);
    EXPECT_EQ(dc.GetPixel(17, 1), shadow);
    EXPECT_EQ(dc.GetPixel(5, 2), light);
    EXPECT_EQ(dc.GetPixel(5, 3), 0x00FF00u);

    MemoryDc box(20, 20);
    FixedTextMeasurer fixed(6, 10, 3);
    box.SetTextMeasurer(&fixed);
    box.FillSolidRect(Rect(0, 0, 20, 20), 0x00FF00);
    box.DrawState(QStringLiteral("A"), 2, 2, 0, 0, DST_TEXT | DSS_DISABLED);
    EXPECT_EQ(box.GetPixel(2, 2), shadow);  // the shadow on top at the place
    EXPECT_EQ(box.GetPixel(7, 12), light);  // the highlight one pixel down and right
    EXPECT_EQ(box.GetPixel(2, 12), 0x00FF00u);
}

TEST(DcTest, EdgesGiveTheSharedCornersToTheBottomAndRightLines) {
    const COLORREF hilight = GetSysColor(COLOR_3DHILIGHT);
    const COLORREF light = GetSysColor(COLOR_3DLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    struct Case {
        unsigned edge;
        COLORREF outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    };
    const Case cases[] = {
        {EDGE_RAISED, light, dark, hilight, shadow},
        {EDGE_SUNKEN, shadow, hilight, dark, light},
    };
    for (const Case& c : cases) {
        MemoryDc dc(8, 6);
        dc.FillSolidRect(Rect(0, 0, 8, 6), 0x00FF00);
        dc.DrawEdge(Rect(0, 0, 8, 6), c.edge, BF_RECT);
        EXPECT_EQ(dc.GetPixel(0, 0), c.outerTopLeft) << c.edge;
        EXPECT_EQ(dc.GetPixel(7, 0), c.outerBottomRight) << c.edge;  // top-right corner
        EXPECT_EQ(dc.GetPixel(0, 5), c.outerBottomRight) << c.edge;  // bottom-left corner
        EXPECT_EQ(dc.GetPixel(6, 1), c.innerBottomRight) << c.edge;
        EXPECT_EQ(dc.GetPixel(1, 4), c.innerBottomRight) << c.edge;
        EXPECT_EQ(dc.GetPixel(2, 1), c.innerTopLeft) << c.edge;
        EXPECT_EQ(dc.GetPixel(3, 3), 0x00FF00u) << c.edge;
    }
}

TEST(DcTest, EditControlTextDropsAPartialLastLineAndWordEllipsisCutsLongLines) {
    FixedTextMeasurer measurer;  // 6 pixels a character, lines 13 high, blocks 10 high
    for (unsigned format : {0u, DT_EDITCONTROL}) {
        MemoryDc dc(40, 40);
        dc.SetTextMeasurer(&measurer);
        dc.FillSolidRect(Rect(0, 0, 40, 40), kWhite);
        Rect rect(0, 0, 40, 30);
        dc.DrawText(QStringLiteral("ab\ncd\nef"), rect, format);
        EXPECT_EQ(dc.GetPixel(0, 14), kBlack) << format;
        EXPECT_EQ(dc.GetPixel(0, 27), format ? kWhite : kBlack) << format;  // the third line would be cut
    }
    MemoryDc dc(80, 20);
    dc.SetTextMeasurer(&measurer);
    Rect measured(0, 0, 30, 20);
    dc.DrawText(QStringLiteral("abcdefghij"), measured, DT_WORD_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(measured.right, 30);  // "ab..."
}

TEST(LogFontTest, LogFontWBytesHoldTheFieldsLittleEndian) {
    LogFont font;
    font.height = -24;
    font.weight = FW_BOLD;
    font.italic = true;
    font.charSet = 204;
    font.quality = ANTIALIASED_QUALITY;
    font.SetFaceName("Verdana");
    const std::array<uint8_t, kLogFontWSize> bytes = LogFontToLogFontW(font);
    EXPECT_EQ(bytes[0], 0xE8);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[16], 0xBC);  // 700
    EXPECT_EQ(bytes[17], 0x02);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[23], 204);
    EXPECT_EQ(bytes[26], ANTIALIASED_QUALITY);
    EXPECT_EQ(bytes[28], 'V');
    EXPECT_EQ(bytes[29], 0);
    EXPECT_EQ(bytes[28 + 2 * 7], 0);  // the terminator
    EXPECT_EQ(LogFontFromLogFontW(bytes.data()), font);
    std::array<uint8_t, kLogFontWSize> unterminated = bytes;
    for (size_t i = 28; i < kLogFontWSize; i += 2) unterminated[i] = 'x';
    EXPECT_EQ(LogFontFromLogFontW(unterminated.data()).faceName, std::string(LogFont::kFaceNameMax, 'x'));
}

TEST(SysColorTest, FollowsTheApplicationPalette) {
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Highlight, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(250, 251, 252));
    QApplication::setPalette(palette);
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(1, 2, 3));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(250, 251, 252));
    EXPECT_EQ(GetSysColor(99), 0u);
    QApplication::setPalette(saved);
}

}  // namespace

namespace {

TEST(DcTest, PixelsPerInchOfTheDevice) {
    EXPECT_EQ(MemoryDc(4, 4).PixelsPerInch(), 96);
    QImage image(4, 4, QImage::Format_RGB32);
    image.setDotsPerMeterY(5906);  // 150 pixels per inch
    Dc dc(&image);
    EXPECT_EQ(dc.PixelsPerInch(), 150);
}

TEST(DcTest, AConvertedFontIsSelectedAsGiven) {
    MemoryDc dc(4, 4);
    LogFont font;
    font.height = -20;
    QFont converted = LogFontToQFont(font);
    converted.setStyleName(QStringLiteral("marker"));
    const LogFont previous = dc.SelectFont(font, converted);
    EXPECT_EQ(dc.GetFont(), font);
    EXPECT_EQ(dc.CurrentQFont().styleName(), QStringLiteral("marker"));
    dc.SelectFont(previous);
    EXPECT_TRUE(dc.CurrentQFont().styleName().isEmpty());
}

}  // namespace
