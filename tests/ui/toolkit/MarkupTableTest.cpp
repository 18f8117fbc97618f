// Markup tables and pictures on a fixed-metrics device context (characters 6 wide unless
// said, ascent 10, descent 3), and markup built to exhaust the drawer.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <fstream>

#include "tests/common/TestSupport.h"
#include "tests/ui/toolkit/RecordingDc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/Icon.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = 0xFFFFFF;

struct Laid {
    Laid(const QString& markup, int width, int height, int charWidth = 6) : dc(width, height, charWidth) {
        size = drawer.MeasureMarkup(dc, markup);
        drawer.PaintMarkup(dc, Rect(0, 0, width, height));
    }
    CPPHtmlDrawer drawer;
    RecordingDc dc;
    Size size;
};

Point At(const Laid& laid, const char* text) {
    const DrawnText* found = laid.dc.Find(QString::fromLatin1(text));
    EXPECT_TRUE(found) << text;
    return found ? Point{found->x, found->top} : Point{-1, -1};
}

QString Repeat(const char* text, int count) { return QString::fromLatin1(text).repeated(count); }

TEST(MarkupTableTest, BorderedTwoCellTable) {
    Laid laid(QStringLiteral("<table border=1><tr><td>a</td><td>b</td></tr></table>"), 27, 40);
    // width(a) + width(b) + 15: one pixel between the cells, two 2-pixel paddings and a
    // 1-pixel border in each cell, the table's border on both sides; + 1 as every size.
    EXPECT_EQ(laid.size, (Size{6 + 6 + 15 + 1, 13 + 6 + 2 + 1}));
    EXPECT_EQ(At(laid, "a"), (Point{1 + 3, 1 + 3}));
    EXPECT_EQ(At(laid, "b"), (Point{1 + 12 + 1 + 3, 1 + 3}));
    EXPECT_EQ(laid.dc.GetPixel(0, 10), 0u);  // the table's border
    EXPECT_EQ(laid.dc.GetPixel(1, 10), 0u);  // the first cell's
}

TEST(MarkupTableTest, ColumnSpansSpreadTheirExcessOverTheirColumns) {
    struct Case {
        int spanChars;
        std::vector<int> widths;
    };
    // Cells of 36 + 4 and 46 + 4 pixels under a spanning cell (characters 2 wide).
    const Case cases[] = {{43, {40, 50}}, {45, {40, 50}}, {50, {47, 57}}};
    for (const Case& c : cases) {
        Laid laid(QStringLiteral("<table><tr><td colspan=2>%1</td></tr><tr><td>%2</td><td>%3</td></tr></table>")
                      .arg(Repeat("x", c.spanChars), Repeat("y", 18), Repeat("z", 23)),
                  300, 100, 2);
        ASSERT_EQ(laid.drawer.Tables().size(), 1u);
        CPPHtmlDrawer measured;
        RecordingDc dc(300, 100, 2);
        measured.MeasureMarkup(dc, QStringLiteral("<table><tr><td colspan=2>%1</td></tr><tr><td>%2</td><td>%3</td></tr></table>")
                                       .arg(Repeat("x", c.spanChars), Repeat("y", 18), Repeat("z", 23)));
        EXPECT_EQ(measured.Tables()[0].columnWidths, c.widths) << c.spanChars;
    }
}

TEST(MarkupTableTest, MessageBoxIconTableStretchesTheTextColumn) {
    CPPHtmlDrawer drawer;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(0xFF0000FFu);
    drawer.RegisterIcon(0x1, Icon::FromImage(picture));
    RecordingDc dc(300, 60);
    const Size size = drawer.MeasureMarkup(
        dc, QStringLiteral("<table cellpadding=5><tr><td width=32><icon handle=0x1></td><td>text</td></tr></table>"));
    EXPECT_EQ(drawer.Tables()[0].columnWidths, (std::vector<int>{42, 34}));
    EXPECT_EQ(drawer.Tables()[0].columnFixed, (std::vector<int>{1, 0}));
    EXPECT_EQ(size, (Size{42 + 1 + 34 + 1, 42 + 1}));
    drawer.PaintMarkup(dc, Rect(0, 0, 300, 60));
    EXPECT_EQ(drawer.Tables()[0].columnWidths, (std::vector<int>{42, 300 - 1 - 42}));
    EXPECT_EQ(dc.Find(QStringLiteral("text"))->x, 42 + 1 + 5);
    EXPECT_EQ(dc.GetPixel(5 + 16, 5 + 16), RGB(0, 0, 255));  // the icon in its padded cell
}

TEST(MarkupTableTest, CellAlignmentBordersAndNesting) {
    Laid bottom(QStringLiteral("<table><tr><td><br=3></td><td valign=bottom>x</td></tr></table>"), 100, 80);
    EXPECT_EQ(At(bottom, "x").y, 43 - 2 - 10);  // the text's baseline on the cell's bottom edge

    CPPHtmlDrawer single;
    RecordingDc dc(100, 50);
    const int plain = single.MeasureMarkup(dc, QStringLiteral("<table border=1><tr><td>a</td></tr></table>")).cx;
    const int doubled = single.MeasureMarkup(dc, QStringLiteral("<table borderstyle=double><tr><td>a</td></tr></table>")).cx;
    EXPECT_EQ(doubled - single.Tables()[0].columnWidths[0], plain - 2 - single.Tables()[0].columnWidths[0] + 6);

    Laid nested(QStringLiteral("<table><tr><td>a<table border=1><tr><td>b</td></tr></table>c</td></tr></table>"), 100, 80);
    EXPECT_EQ(nested.drawer.Tables().size(), 2u);
    EXPECT_EQ(At(nested, "a"), (Point{2, 2}));
    EXPECT_EQ(At(nested, "b"), (Point{2 + 1 + 3, 2 + 13 + 1 + 3}));
    EXPECT_EQ(At(nested, "c"), (Point{2, 2 + 13 + 21}));
}

TEST(MarkupTableTest, TableBackgrounds) {
    Laid coloured(QStringLiteral("<table bgcolor=red><tr><td>x</td></tr></table>"), 10, 30);
    EXPECT_EQ(coloured.dc.GetPixel(9, 15), kRed);
    EXPECT_EQ(coloured.dc.GetPixel(9, 17), kWhite);

    CPPHtmlDrawer drawer;
    QImage tile(3, 3, QImage::Format_RGB32);
    tile.fill(0xFF00FF00u);
    drawer.RegisterImage(101, tile);
    RecordingDc dc(10, 30);
    drawer.MeasureMarkup(dc, QStringLiteral("<table background=\"idres: 101\"><tr><td>x</td></tr></table>"));
    drawer.PaintMarkup(dc, Rect(0, 0, 10, 30));
    EXPECT_EQ(dc.GetPixel(9, 16), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(9, 17), kWhite);
}

TEST(MarkupTableTest, HostileTablesStayBounded) {
    struct Case {
        QString markup;
        int rows;
        int columns;
    };
    const Case cases[] = {
        {QStringLiteral("<table>"), 0, 0},
        {QStringLiteral("x<table>"), 0, 0},
        {QStringLiteral("<table><tr><td>a</td></tr>xyz"), 1, 1},
        {QStringLiteral("<table><tr><td colspan=1000000 rowspan=1000000>x</td><td>y</td></tr></table>"), 1, 65},
        {QStringLiteral("<table><tr>") + Repeat("<td>a</td>", 5000) + QStringLiteral("</table>"), 0, 0},
        {QStringLiteral("<table>") + Repeat("<tr><td>a</td></tr>", 5000) + QStringLiteral("</table>"), 0, 0},
    };
    for (const Case& c : cases) {
        Laid laid(c.markup, 300, 100);
        ASSERT_FALSE(laid.drawer.Tables().empty()) << c.markup.left(60).toStdString();
        EXPECT_EQ(laid.drawer.Tables()[0].Rows(), c.rows) << c.markup.left(60).toStdString();
        EXPECT_EQ(laid.drawer.Tables()[0].Columns(), c.columns) << c.markup.left(60).toStdString();
        EXPECT_LT(laid.size.cx, 1 << 20);
    }
    // A table without rows takes no room (its one pixel between neighbours has none).
    Laid empty(QStringLiteral("<table></table>x"), 300, 100);
    EXPECT_EQ(empty.size, (Size{6 + 1, 13 + 1}));
    EXPECT_EQ(At(empty, "x").y, 0);
    Laid deep(Repeat("<table><tr><td>", 500) + QStringLiteral("x") + Repeat("</td></tr></table>", 500), 300, 100);
    EXPECT_LE(deep.drawer.Tables().size(), 32u);
}

// --- pictures

// A size of 1 x 1 is markup that laid out to nothing.
Size Visible(Size size) { return size.cx <= 1 && size.cy <= 1 ? Size{0, 0} : size; }

QImage Red(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(0xFFFF0000u);
    return image;
}

TEST(MarkupImageTest, BitmapsTakeTheirPercentSizesAndShadows) {
    struct Case {
        const char* markup;
        Size size;
    };
    const Case cases[] = {
        {"<bmp idres=101 width=50%>", {32 + 1, 48 + 1}},
        // The shadow widens the box; the line's height counts the picture alone.
        {"<bmp idres=101 style=s>", {64 + 4 + 1, 48 + 1}},
        {"<bmp handle=101 width=10 height=20>", {10 + 1, 20 + 1}},
        {"<bmp idres=102>", {0, 0}},
        {"<bmp>", {0, 0}},
    };
    for (const Case& c : cases) {
        CPPHtmlDrawer drawer;
        drawer.RegisterImage(101, Red(64, 48));
        RecordingDc dc(100, 100);
        const Size size = drawer.MeasureMarkup(dc, QString::fromLatin1(c.markup));
        EXPECT_EQ(Visible(size), c.size) << c.markup;
    }
    CPPHtmlDrawer drawer;
    drawer.RegisterImage(101, Red(64, 48));
    RecordingDc dc(100, 100);
    drawer.MeasureMarkup(dc, QStringLiteral("<bmp idres=101 width=50%>"));
    drawer.PaintMarkup(dc, Rect(0, 0, 100, 100));
    EXPECT_EQ(dc.GetPixel(31, 47), kRed);
    EXPECT_EQ(dc.GetPixel(32, 10), kWhite);

    drawer.MeasureMarkup(dc, QStringLiteral("<bmp idres=101 style=s>"));
    RecordingDc shadowed(100, 100);
    drawer.PaintMarkup(shadowed, Rect(0, 0, 100, 100));
    EXPECT_EQ(shadowed.GetPixel(0, 0), kRed);
    const COLORREF shadow = shadowed.GetPixel(66, 50);
    EXPECT_LT(GetRValue(shadow), 255);
    EXPECT_EQ(shadowed.GetPixel(70, 50), kWhite);
}

TEST(MarkupImageTest, HotStyleWhileTheLinkIsHot) {
    CPPHtmlDrawer drawer;
    drawer.RegisterImage(101, Red(20, 20));
    RecordingDc dc(100, 40);
    drawer.MeasureMarkup(dc, QStringLiteral("<a href=x><bmp idres=101 style=g hotstyle=></a> <a><bmp idres=101 hotstyle=s></a>"));
    drawer.PaintMarkup(dc, Rect(0, 0, 100, 40));
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(76, 76, 76));  // grey
    const int second = 20 + 6;
    EXPECT_EQ(dc.GetPixel(second + 1, 1), kWhite);  // painted at the shadow's place while not hot
    EXPECT_EQ(dc.GetPixel(second + 22, 22), kRed);
    EXPECT_TRUE(drawer.CursorAt(Point{10, 10}));
    RecordingDc hot(100, 40);
    drawer.PaintMarkup(hot, Rect(0, 0, 100, 40));
    EXPECT_EQ(hot.GetPixel(10, 10), kRed);
    drawer.CursorAt(Point{second + 5, 5});
    RecordingDc other(100, 40);
    drawer.PaintMarkup(other, Rect(0, 0, 100, 40));
    EXPECT_EQ(other.GetPixel(second + 1, 1), kRed);  // at its place, with a shadow behind
    EXPECT_LT(GetRValue(other.GetPixel(second + 22, 22)), 255);
}

TEST(MarkupImageTest, IconsAndStrips) {
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(0xFF0000FFu);
    struct Case {
        const char* markup;
        Size size;
    };
    const Case cases[] = {
        {"<icon idres=5 width=50% height=50%>", {16 + 1, 16 + 1}},
        {"<icon idres=5 width=40 height=24>", {40 + 1, 24 + 1}},
        {"<icon handle=5 width=10 height=10>", {32 + 1, 32 + 1}},  // the caller's icon at its own size
        {"<icon handle=5 style=s>", {32 + 4 + 1, 32 + 1}},
        {"<ilst idres=7 index=4>", {16 + 1, 16 + 1}},
        {"<ilst idres=7 index=5>", {0, 0}},
        {"<ilst idres=7 index=99999999999>", {0, 0}},
        {"<ilst idres=7 cx=40>", {0, 0}},  // 40 x 40 frames: none fits the strip's height
        {"<ilst idres=7 cx=40 cy=16 width=50%>", {20 + 1, 16 + 1}},
        {"<ilst idres=7 speed=3 index=1>", {16 + 1, 16 + 1}},
    };
    for (const Case& c : cases) {
        CPPHtmlDrawer drawer;
        drawer.RegisterIcon(5, Icon::FromImage(blue));
        drawer.RegisterImage(7, Red(80, 16));
        RecordingDc dc(100, 100);
        const Size size = drawer.MeasureMarkup(dc, QString::fromLatin1(c.markup));
        EXPECT_EQ(Visible(size), c.size) << c.markup;
        drawer.PaintMarkup(dc, Rect(0, 0, 100, 100));
    }
}

// A PNG file that announces a width x height picture: its header, and a few bytes of data
// that would never decode.
void WriteHugePngHeader(const std::string& path, uint32_t width, uint32_t height) {
    auto crc = [](const QByteArray& bytes) {
        uint32_t value = 0xFFFFFFFFu;
        for (char byte : bytes) {
            value ^= static_cast<uint8_t>(byte);
            for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const QByteArray& data) {
        uchar word[4];
        qToBigEndian<uint32_t>(static_cast<uint32_t>(data.size()), word);
        file.append(reinterpret_cast<const char*>(word), 4);
        const QByteArray body = QByteArray(type) + data;
        file.append(body);
        qToBigEndian(crc(body), word);
        file.append(reinterpret_cast<const char*>(word), 4);
    };
    uchar fields[13] = {};
    qToBigEndian(width, fields);
    qToBigEndian(height, fields + 4);
    fields[8] = 8;  // bit depth
    fields[9] = 2;  // RGB
    chunk("IHDR", QByteArray(reinterpret_cast<const char*>(fields), 13));
    chunk("IDAT", QByteArray(16, '\0'));
    chunk("IEND", QByteArray());
    std::ofstream(path, std::ios::binary).write(file.constData(), file.size());
}

TEST(MarkupImageTest, PictureFilesWithinThePictureLimits) {
    testsupport::TempFolder folder;
    const std::string huge = folder.file("huge.png");
    WriteHugePngHeader(huge, 40000, 40000);
    ASSERT_EQ(QImageReader(QString::fromStdString(huge)).size(), QSize(40000, 40000));
    const std::string small = folder.file("small.png");
    ASSERT_TRUE(Red(12, 8).save(QString::fromStdString(small)));
    struct Case {
        QString markup;
        Size size;
    };
    const Case cases[] = {
        {QStringLiteral("<bmp file=\"%1\">").arg(QString::fromStdString(small)), {12 + 1, 8 + 1}},
        {QStringLiteral("<icon file=\"%1\" width=16 height=16>").arg(QString::fromStdString(small)), {16 + 1, 16 + 1}},
        {QStringLiteral("<bmp file=\"%1\">").arg(QString::fromStdString(huge)), {0, 0}},
        {QStringLiteral("<icon file=\"%1\">").arg(QString::fromStdString(huge)), {0, 0}},
        {QStringLiteral("<table background=\"file:%1\"><tr><td>x</td></tr></table>").arg(QString::fromStdString(huge)),
         {6 + 4 + 1, 13 + 4 + 1}},
        {QStringLiteral("<bmp file=/dev/zero>"), {0, 0}},
    };
    for (const Case& c : cases) {
        CPPHtmlDrawer drawer;
        RecordingDc dc(100, 100);
        const Size size = drawer.MeasureMarkup(dc, c.markup);
        EXPECT_EQ(Visible(size), c.size) << c.markup.toStdString();
        drawer.PaintMarkup(dc, Rect(0, 0, 100, 100));
    }
    EXPECT_TRUE(Icon::FromFile(QString::fromStdString(huge)).IsNull());
    EXPECT_FALSE(Icon::FromFile(QString::fromStdString(small)).IsNull());
}

}  // namespace
