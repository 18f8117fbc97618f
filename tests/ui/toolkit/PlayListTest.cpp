// The playlist: zones, clicks and Space, tooltips, the width of the name column, and rows
// painted in their colours with the progress bar and the time cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <string>

#include "platform/paint/Dc.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CPlayListCtrl.h"
#include "ui/toolkit/SysColors.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kLeft = 0x101080, kRight = 0x108010, kEmpty = 0xA0A0A0, kFull = 0xE08000;
constexpr COLORREF kTimeDown = 0x303030, kClose = 0x2020C0, kCloseOver = 0x20C0C0, kSelected = 0x00C000;
constexpr COLORREF kCamera = 0x800080, kVideo = 0x008080;

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* name;
            int width, height;
            COLORREF colour;
        } images[] = {{"progressLeft", 3, 6, kLeft},  {"progressRight", 3, 6, kRight}, {"progressEmpty", 1, 6, kEmpty},
                      {"progressFull", 1, 6, kFull},  {"timeDown", 5, 3, kTimeDown},   {"close_normal", 9, 8, kClose},
                      {"close_over", 9, 8, kCloseOver}, {"close_push", 9, 8, 0x000000}, {"selected", 4, 6, kSelected},
                      {"ico_camera", 10, 12, kCamera}, {"ico_video", 8, 12, kVideo},   {"ico_image", 8, 8, 0x0000FF},
                      {"ico_blank", 8, 8, 0xFF0000},  {"ico_desktop", 8, 8, 0x00FF00}};
        for (const auto& image : images)
            images_.WritePicture(std::string("playList/") + image.name + ".png", image.width, image.height, image.colour);
        list_.resize(400, 110);
        list_.Initialize("playList");
    }
    void AddRows(int count, intptr_t data = 1) {
        for (int i = 0; i < count; ++i) {
            const int row = list_.InsertRow(list_.GetRowCount(), QString(QChar('A' + i)));
            list_.SetRowText(row, 2, "0:10");
            list_.SetRowData(row, data);
        }
    }
    QImage Render() { return widgetrender::Render(list_, 0x123456, &fixed_); }

    skinfixture::ImagesFolder images_;
    CPlayListCtrl list_;
    FixedTextMeasurer fixed_{6, 10, 3};
};

TEST_F(PlayListTest, ZonesAndRectangles) {
    AddRows(2);
    EXPECT_EQ(list_.GetCloseButtonRect(0), Rect(362, 7, 371, 15));
    EXPECT_EQ(list_.GetTimeRect(1), Rect(296, 22, 359, 44));
    const struct {
        int x, y, zone;
    } cases[] = {
        {365, 7 - 4, 0},       {365, 7 - 6, 2},   {365, 15 + 4, 0},  {361, 10, 2},  {362, 10, 0},
        {365, 22 + 7 - 4, 0},  {365, 22 + 1, 2},  {300, 5, 1},       {358, 30, 1},  {100, 5, 2},
        {100, 50, 3},          {380, 5, 3},       {-1, 5, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(list_.HitTest(c.x, c.y), c.zone) << c.x << "," << c.y;
}

TEST_F(PlayListTest, CloseClicksDoNotSelectAndSpaceDoubleClicks) {
    AddRows(3);
    list_.show();
    QSignalSpy clicks(&list_, &RowListBase::rowClicked);
    QSignalSpy doubles(&list_, &RowListBase::rowDoubleClicked);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(365, 22 + 10));
    EXPECT_EQ(list_.GetSelectedRow(), -1);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 1);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(100, 44 + 10));
    EXPECT_EQ(list_.GetSelectedRow(), 2);
    EXPECT_EQ(clicks.count(), 2);
    QTest::keyClick(&list_, Qt::Key_Space);
    ASSERT_EQ(doubles.count(), 1);
    EXPECT_EQ(doubles.at(0).at(0).toInt(), 2);
    EXPECT_EQ(doubles.at(0).at(1).toPoint(), QPoint(0, 44));
    QTest::keyClick(&list_, Qt::Key_Up);  // other keys move as in a list
    EXPECT_EQ(list_.GetSelectedRow(), 1);
}

TEST_F(PlayListTest, TooltipsAndActiveItem) {
    AddRows(2);
    list_.SetItemToolTip(0, "/media/clips/A full name.mp4");
    list_.show();
    auto tipAt = [&](QPoint point) {
        pointermove::MoveTo(list_.viewport(), point);
        return list_.tooltipAt(point).toStdString();
    };
    EXPECT_EQ(tipAt(QPoint(100, 5)), "/media/clips/A full name.mp4");
    EXPECT_EQ(tipAt(QPoint(100, 27)), "B");
    EXPECT_EQ(tipAt(QPoint(365, 10)), "");  // the close button has no tip

    list_.SetActiveItem(1);
    list_.SetActiveItem(5);
    list_.SetActiveItem(-2);
    EXPECT_EQ(list_.GetActiveItem(), 1);
    list_.SetActiveItem(-1);
    EXPECT_EQ(list_.GetActiveItem(), -1);
}

TEST_F(PlayListTest, NameColumnNarrowsWhileRowsOverflow) {
    const int narrowed = CPlayListCtrl::kTextWidth - SysColors::GetSystemMetrics(SM_CYVSCROLL);
    AddRows(5);
    EXPECT_EQ(list_.GetColumnWidth(0), CPlayListCtrl::kTextWidth);
    AddRows(1);  // (6 - 1) x 22 reaches the client height 110
    EXPECT_EQ(list_.GetColumnWidth(0), narrowed);
    list_.DeleteRow(5);
    EXPECT_EQ(list_.GetColumnWidth(0), narrowed);
    list_.DeleteRow(4);
    EXPECT_EQ(list_.GetColumnWidth(0), CPlayListCtrl::kTextWidth);
}

TEST_F(PlayListTest, ProgressFractions) {
    const struct {
        const char* text;
        double fraction;
    } cases[] = {{"50", 0.5}, {"0", 0.0}, {"12.5", 0.125}, {"150", 1.0}, {"-20", 0.0},
                 {"abc", 0.0}, {"", 0.0}, {"nan", 0.0},   {"inf", 1.0}, {"75%", 0.75}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(CPlayListCtrl::ProgressFraction(c.text), c.fraction) << c.text;
}

TEST_F(PlayListTest, ProgressBarOnTheActiveRow) {
    AddRows(2);
    // Band 201..291, free width 84: "50" fills 42 pixels after the 3-pixel left end.
    const struct {
        const char* text;
        int lastFull;  // -1: no full part
    } cases[] = {{"50", 245}, {"0", -1}, {"100", 287}, {"250", 287}, {"bad", -1}};
    for (const auto& c : cases) {
        list_.SetRowText(0, 1, c.text);
        const QImage image = Render();
        const int y = (21 - 6) / 2;
        EXPECT_EQ(ColorAt(image, 201, y), kLeft) << c.text;
        EXPECT_EQ(ColorAt(image, 290, y), kRight) << c.text;
        if (c.lastFull < 0) {
            EXPECT_EQ(ColorAt(image, 204, y), kEmpty) << c.text;
        } else {
            EXPECT_EQ(ColorAt(image, 204, y), kFull) << c.text;
            EXPECT_EQ(ColorAt(image, c.lastFull, y), kFull) << c.text;
            if (c.lastFull < 287) {
                EXPECT_EQ(ColorAt(image, c.lastFull + 1, y), kEmpty) << c.text;
            }
        }
    }
    list_.SetRowText(1, 1, "50");  // not the active row: no bar
    EXPECT_EQ(ColorAt(Render(), 210, 22 + 8), CPlayListCtrl::kOddRow);
}

TEST_F(PlayListTest, RowsInTheirColours) {
    AddRows(1, CPlayListCtrl::kEditable + 0);  // an editable camera row, active
    AddRows(1, 1);                             // a movie row
    AddRows(1, 7);                             // no such kind
    QImage image = Render();
    // Backgrounds: even white, odd grey; the row's last line is left to the background.
    EXPECT_EQ(ColorAt(image, 150, 2), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 150, 24), CPlayListCtrl::kOddRow);
    EXPECT_EQ(ColorAt(image, 150, 21), 0xFFFFFFu);
    // Kind icons at 15, as high as the camera icon, centred; none for kind 7.
    EXPECT_EQ(ColorAt(image, 15, 4), kCamera);
    EXPECT_EQ(ColorAt(image, 22, 22 + 4), kVideo);
    EXPECT_EQ(ColorAt(image, 23, 22 + 4), CPlayListCtrl::kOddRow);
    EXPECT_EQ(ColorAt(image, 15, 44 + 8), 0xFFFFFFu);
    // The active row: the mark at 5 and the name in the active colour; others black.
    EXPECT_EQ(ColorAt(image, 5, 7), kSelected);
    EXPECT_EQ(ColorAt(image, 36, 4), CPlayListCtrl::kActiveName);
    EXPECT_EQ(ColorAt(image, 36, 22 + 4), 0x000000u);
    // The editable time cell: 296..344 and 346..358 coloured, 345 in the row colour, the
    // mark centred in the strip; a plain row has none.
    EXPECT_EQ(ColorAt(image, 297, 2), CPlayListCtrl::kTimeEven);
    EXPECT_EQ(ColorAt(image, 344, 2), CPlayListCtrl::kTimeEven);
    EXPECT_EQ(ColorAt(image, 345, 2), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 346, 2), CPlayListCtrl::kTimeEven);
    EXPECT_EQ(ColorAt(image, 350, 9), kTimeDown);
    EXPECT_EQ(ColorAt(image, 297, 22 + 2), CPlayListCtrl::kOddRow);
    EXPECT_EQ(ColorAt(image, 299, 22 + 4), 0x000000u);  // the time text at left + 3
    EXPECT_EQ(ColorAt(image, 362, 7), kClose);

    // Hovering the time cell and the close button.
    list_.show();
    pointermove::MoveTo(list_.viewport(), QPoint(300, 5));
    EXPECT_EQ(ColorAt(Render(), 297, 2), CPlayListCtrl::kTimeHover);
    pointermove::MoveTo(list_.viewport(), QPoint(365, 10));
    image = Render();
    EXPECT_EQ(ColorAt(image, 362, 7), kCloseOver);
    EXPECT_EQ(ColorAt(image, 362, 22 + 7), kClose);

    // The selected row of the focused list: outlined and filled.
    list_.activateWindow();
    list_.setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list_.hasFocus(); }));
    list_.SelectRow(1);
    image = Render();
    EXPECT_EQ(ColorAt(image, 150, 22), CPlayListCtrl::kFocusOutline);
    EXPECT_EQ(ColorAt(image, 150, 24), CPlayListCtrl::kFocusFill);
}

// A file's name is drawn as it is spelled: an ampersand is shown, and no character after it
// is underlined. Each cell of the name is read back as '#' (its character's block), ' '
// (none, a space), '_' or '=' (the same with an underline).
TEST_F(PlayListTest, NamesShowTheirAmpersands) {
    const QString name = "R&&D & Q&A";
    const int row = list_.InsertRow(0, name);
    list_.SetRowText(row, 2, "0:10");
    list_.SetRowData(row, 1);
    const QImage image = Render();
    // The name starts at 36, its line centred in the row: blocks at 4..13, an underline at 15.
    std::string expected, shown;
    for (int i = 0; i < name.size(); ++i) {
        const int x = 36 + 6 * i + 2;
        const bool block = ColorAt(image, x, 8) != 0xFFFFFFu, underlined = ColorAt(image, x, 15) != 0xFFFFFFu;
        expected += name[i] == u' ' ? ' ' : '#';
        shown += block ? (underlined ? '=' : '#') : (underlined ? '_' : ' ');
    }
    EXPECT_EQ(shown, expected) << name.toStdString();
}

}  // namespace
