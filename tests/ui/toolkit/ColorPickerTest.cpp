// The colour pickers: the table, the combo box's items and painting, and the grid's layout,
// keys, clicks and cell painting.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>

#include <vector>

#include "platform/paint/MemoryDc.h"
#include "platform/paint/SysColor.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CColorPickerCB.h"
#include "ui/toolkit/CColorPickerList.h"
#include "ui/toolkit/StandardColorTable.h"

namespace {

using widgetrender::ColorAt;

class Chosen : public IColorPickerList_Callback {
public:
    std::vector<int> cells;
    std::vector<COLORREF> coloursSeen;
    void OnColorChosen(CColorPickerList& list, int cell) override {
        cells.push_back(cell);
        coloursSeen.push_back(list.GetSelectedColor());
    }
};

TEST(ColorPickerTest, TableAndComboBox) {
    EXPECT_EQ(StandardColorTable::Entries()[9].colour, 0x0000FFu);
    EXPECT_STREQ(StandardColorTable::Entries()[13].name, "Fuchsia");
    EXPECT_EQ(StandardColorTable::IndexOf(0x123456), -1);

    CColorPickerCB combo;
    EXPECT_EQ(combo.GetSelectedColor(), 0u);  // nothing selected: black
    combo.Initialize();
    combo.Initialize();
    EXPECT_EQ(combo.count(), 16);
    EXPECT_EQ(combo.currentText(), "Maroon");
    EXPECT_EQ(combo.GetSelectedColor(), 0x000080u);
    combo.SetSelectedColor(0xFFFF00);
    EXPECT_EQ(combo.currentText(), "Aqua");
    combo.SetSelectedColor(0x123456);
    EXPECT_EQ(combo.currentText(), "Aqua");
    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.GetSelectedColor(), 0u);
}

TEST(ColorPickerTest, ComboItemPainting) {
    CColorPickerCB combo;
    combo.Initialize();
    const FixedTextMeasurer fixed(6, 10, 3);
    MemoryDc dc(90, 20);
    dc.SetTextMeasurer(&fixed);
    const Rect r(0, 0, 90, 20);  // w3 = 30
    combo.DrawItem(dc, 9, r, 0);
    EXPECT_EQ(dc.GetPixel(2, 2), 0x000000u);      // the swatch's frame
    EXPECT_EQ(dc.GetPixel(10, 10), 0x0000FFu);    // red
    EXPECT_EQ(dc.GetPixel(30, 10), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(dc.GetPixel(32, 2), GetSysColor(COLOR_WINDOWTEXT));  // "Red" at w3 + 2, 2
    combo.DrawItem(dc, 9, r, ODS_SELECTED);
    EXPECT_EQ(dc.GetPixel(80, 18), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(dc.GetPixel(32, 2), ~GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFFu);
    combo.DrawItem(dc, 9, r, ODS_DISABLED);
    EXPECT_EQ(dc.GetPixel(10, 10), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(dc.GetPixel(32, 2), GetSysColor(COLOR_GRAYTEXT));
}

// Each row of the open list holds all it draws: painted through the list's delegate into a
// taller picture, nothing lands below the row, whatever the combo's font.
TEST(ColorPickerTest, OpenListRowsHoldTheirWholeItem) {
    CColorPickerCB combo;
    combo.Initialize();
    QAbstractItemDelegate* delegate = combo.itemDelegate();
    for (int pixels : {11, 24}) {
        QFont font = combo.font();
        font.setPixelSize(pixels);
        combo.setFont(font);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 150, 10);
        option.state = QStyle::State_Enabled;
        const int row = delegate->sizeHint(option, combo.model()->index(0, 0)).height();
        option.rect.setHeight(row);
        for (int index = 0; index < combo.count(); ++index) {
            QImage picture(150, 3 * row, QImage::Format_RGB32);
            picture.fill(Qt::white);
            {
                QPainter painter(&picture);
                delegate->paint(&painter, option, combo.model()->index(index, 0));
            }
            int below = 0;
            for (int y = row; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) below += ColorAt(picture, x, y) != 0xFFFFFFu;
            EXPECT_EQ(below, 0) << combo.itemText(index).toStdString() << " at " << pixels << " pixels, row " << row;
        }
    }
}

class ColorGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.resize(236, 90);
        list_.Initialize(&chosen_, 27, 27);
    }
    void Key(Qt::Key key) { QTest::keyClick(&list_, key); }
    Chosen chosen_;
    CColorPickerList list_;
};

TEST_F(ColorGridTest, EightCellsARowIn236Pixels) {
    EXPECT_EQ(list_.GetCellRect(0), Rect(0, 0, 27, 27));
    EXPECT_EQ(list_.GetCellRect(7), Rect(203, 0, 230, 27));
    EXPECT_EQ(list_.GetCellRect(8), Rect(0, 29, 27, 56));
    EXPECT_EQ(list_.GetCellRect(15), Rect(203, 29, 230, 56));
    EXPECT_TRUE(list_.GetCellRect(16).IsEmpty());
    EXPECT_EQ(list_.CellAt(QPoint(27, 27)), 0);  // edges count inside
    EXPECT_EQ(list_.CellAt(QPoint(28, 10)), -1);
    EXPECT_EQ(list_.CellAt(QPoint(29, 10)), 1);
    EXPECT_EQ(list_.CellAt(QPoint(10, 100)), -1);
}

TEST_F(ColorGridTest, ArrowKeys) {
    list_.show();
    const struct {
        int from;
        Qt::Key key;
        int to;
    } cases[] = {{3, Qt::Key_Down, 11}, {11, Qt::Key_Down, 11}, {7, Qt::Key_Right, 8}, {15, Qt::Key_Right, 15},
                 {0, Qt::Key_Left, 0},  {11, Qt::Key_Up, 3},    {3, Qt::Key_Up, 3},     {-1, Qt::Key_Right, 0},
                 {-1, Qt::Key_Down, 0}, {-1, Qt::Key_Left, -1}, {-1, Qt::Key_Up, -1}};
    for (const auto& c : cases) {
        list_.Initialize(&chosen_, 27, 27);
        if (c.from >= 0) list_.SetSelectedColor(StandardColorTable::ColorAt(c.from));
        chosen_.cells.clear();
        Key(c.key);
        EXPECT_EQ(list_.GetSelectedCell(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(chosen_.cells.size(), c.to == c.from ? 0u : 1u) << c.from << " key " << c.key;
    }
}

TEST_F(ColorGridTest, ClicksChooseAndTellTheCallback) {
    list_.show();
    list_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list_));
    EXPECT_EQ(list_.GetSelectedColor(), 0u);
    list_.SetSelectedColor(0xFF0000);  // no callback
    EXPECT_TRUE(chosen_.cells.empty());
    EXPECT_EQ(list_.GetSelectedCell(), 12);
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(29 + 5, 5));
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(29 + 5, 5));  // again: told again
    QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, QPoint(28, 5));      // between cells
    EXPECT_EQ(chosen_.cells, (std::vector<int>{1, 1}));
    EXPECT_EQ(chosen_.coloursSeen, (std::vector<COLORREF>{0x000080, 0x000080}));
    EXPECT_TRUE(list_.hasFocus());
}

TEST_F(ColorGridTest, CellPainting) {
    list_.SetSelectedColor(0x0000FF);  // cell 9: (29, 29)
    QImage image = widgetrender::Render(list_, 0x123456);
    // Other cells: white 2, black 1, then the colour; cell 1 is maroon.
    EXPECT_EQ(ColorAt(image, 29, 0), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 30, 1), 0xFFFFFFu);
    EXPECT_EQ(ColorAt(image, 31, 2), 0x000000u);
    EXPECT_EQ(ColorAt(image, 32, 3), 0x000080u);
    // The selected cell without focus: 0xBD926B, 0xE7D7CE, black, red.
    EXPECT_EQ(ColorAt(image, 29, 29), CColorPickerList::kUnfocusedOuter);
    EXPECT_EQ(ColorAt(image, 30, 30), CColorPickerList::kSelectedRing);
    EXPECT_EQ(ColorAt(image, 31, 31), 0x000000u);
    EXPECT_EQ(ColorAt(image, 32, 32), 0x0000FFu);
    EXPECT_EQ(ColorAt(image, 28, 10), 0x123456u);  // the parent shows between cells
    list_.show();
    list_.activateWindow();
    list_.setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list_.hasFocus(); }));
    image = widgetrender::Render(list_, 0x123456);
    EXPECT_EQ(ColorAt(image, 29, 29), 0x000000u);
}

}  // namespace
