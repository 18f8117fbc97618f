// Rectangles keep exclusive right and bottom edges through every conversion; logical fonts
// round-trip through QFont; colours keep their channel order.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontInfo>
#include <QRect>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/Rect.h"

namespace {

TEST(RectTest, ConversionsKeepTheCoveredPixels) {
    const Rect rect(2, 3, 12, 8);  // pixels x 2..11, y 3..7
    const QRect qrect = ToQRect(rect);
    EXPECT_EQ(qrect.left(), 2);
    EXPECT_EQ(qrect.right(), 11);
    EXPECT_EQ(qrect.top(), 3);
    EXPECT_EQ(qrect.bottom(), 7);
    EXPECT_EQ(FromQRect(qrect), rect);
    EXPECT_EQ(FromQRect(QRect(QPoint(0, 0), QPoint(0, 0))), Rect(0, 0, 1, 1));  // one pixel
    EXPECT_EQ(ToQRect(Rect(5, 5, 5, 9)).width(), 0);                           // no pixel
    EXPECT_TRUE(Rect(5, 5, 5, 9).IsEmpty());

    // A fill of the rectangle covers exactly its pixels.
    MemoryDc dc(16, 12);
    dc.FillSolidRect(rect, 0xFFFFFF);
    EXPECT_EQ(dc.GetPixel(11, 7), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(12, 7), 0u);
    EXPECT_EQ(dc.GetPixel(11, 8), 0u);
    EXPECT_EQ(dc.GetPixel(1, 3), 0u);
}

TEST(RectTest, ContainmentIntersectionAndUnionUseExclusiveEdges) {
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.Contains({9, 9}));
    EXPECT_FALSE(a.Contains({10, 9}));
    EXPECT_EQ(Rect::Intersect(a, Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
    EXPECT_TRUE(Rect::Intersect(a, Rect(10, 0, 20, 10)).IsEmpty());  // touching edges share no pixel
    EXPECT_EQ(Rect::Union(a, Rect(10, 10, 12, 11)), Rect(0, 0, 12, 11));
    EXPECT_EQ(Rect::Union(Rect(), a), a);
    Rect inflated = a;
    inflated.Inflate(1, 2);
    EXPECT_EQ(inflated, Rect(-1, -2, 11, 12));
    Rect inverted(10, 8, 2, 1);
    inverted.Normalize();
    EXPECT_EQ(inverted, Rect(2, 1, 10, 8));
}

TEST(ColorRefTest, ChannelsAreBlueGreenRedFromTheTop) {
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(ColorRefToPixel(RGB(0x12, 0x34, 0x56)), 0xFF123456u);
    EXPECT_EQ(PixelToColorRef(0x80123456u), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(QColorToColorRef(ColorRefToQColor(0x00A4FF)), 0x00A4FFu);
    EXPECT_EQ(ColorRefToQColor(0x0000FF).red(), 255);
}

TEST(LogFontTest, RoundTripsThroughQFont) {
    LogFont bold;
    bold.height = -11;
    bold.weight = FW_BOLD;
    bold.quality = NONANTIALIASED_QUALITY;
    LogFont decorated;
    decorated.faceName = "Verdana";
    decorated.height = -16;
    decorated.weight = 600;
    decorated.italic = decorated.underline = decorated.strikeOut = true;
    LogFont fixed;
    fixed.faceName = "Courier";
    fixed.height = -12;
    fixed.weight = FW_NORMAL;
    fixed.pitchAndFamily = FIXED_PITCH | 0x30;
    for (const LogFont& font : {bold, decorated, fixed}) {
        const LogFont back = QFontToLogFont(LogFontToQFont(font));
        EXPECT_EQ(back.faceName, font.faceName);
        EXPECT_EQ(back.height, font.height);
        EXPECT_EQ(back.weight, font.weight);
        EXPECT_EQ(back.italic, font.italic);
        EXPECT_EQ(back.underline, font.underline);
        EXPECT_EQ(back.strikeOut, font.strikeOut);
        EXPECT_EQ(back.quality, font.quality);
        EXPECT_EQ(back.pitchAndFamily, font.pitchAndFamily);
    }
}

TEST(LogFontTest, HeightsWeightsAndFaceNames) {
    LogFont cell;
    cell.height = 20;  // a cell height: the character height is smaller
    const QFont cellFont = LogFontToQFont(cell);
    EXPECT_GT(cellFont.pixelSize(), 0);
    EXPECT_LE(cellFont.pixelSize(), 20);
    EXPECT_EQ(LogFontToQFont(LogFont{}).weight(), QFont::Normal);  // weight 0 is normal

    QFont chosen(QStringLiteral("DejaVu Sans"));
    chosen.setPointSize(12);  // as a font dialog hands it back: 16 pixels at 96 dpi
    EXPECT_EQ(QFontToLogFont(chosen).height, -16);

    LogFont longName;
    longName.SetFaceName(std::string(40, 'x'));
    EXPECT_EQ(longName.faceName.size(), size_t(LogFont::kFaceNameMax));
}

TEST(LogFontTest, ProgramFacesResolveToInstalledFonts) {
    InstallFontSubstitutions();
    struct Case {
        const char* face;
        const char* installed;
    };
    for (const Case& c : {Case{"Tahoma", "DejaVu Sans"}, Case{"Verdana", "DejaVu Sans"},
                          Case{"Arial", "Liberation Sans"}, Case{"Courier", "Liberation Mono"}}) {
        LogFont font;
        font.faceName = c.face;
        font.height = -12;
        EXPECT_EQ(QFontInfo(LogFontToQFont(font)).family().toStdString(), c.installed) << c.face;
    }
}

}  // namespace
