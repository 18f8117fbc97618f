// The combo box with disabled and not-selectable items: finding a selectable item, the
// arrow keys, clicks in the open list, item painting and the tip for cut texts.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWheelEvent>

#include "platform/paint/LogFont.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/SysColor.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CCustomComboBox.h"

namespace {

// Items 0..n-1 named "i0".."i<n-1>"; a D in `flags` disables, an N makes not selectable,
// both a B, anything else leaves the item plain.
void Fill(CCustomComboBox& combo, const char* flags) {
    combo.clear();
    for (int i = 0; flags[i]; ++i) {
        combo.addItem(QString("i%1").arg(i));
        if (flags[i] == 'D' || flags[i] == 'B') combo.DisableItem(i);
        if (flags[i] == 'N' || flags[i] == 'B') combo.SetItemSelectable(i, false);
    }
}

TEST(CustomComboBoxTest, FindSelectableItemAndDisablingTheSelection) {
    CCustomComboBox combo;
    combo.Initialize();
    const struct {
        const char* flags;
        int index, found;
    } cases[] = {{"....", 2, 2}, {"..D.", 2, 3}, {"..DN", 2, 1}, {".NDB", 2, 0},
                 {"DDDD", 1, -1}, {"N..", -1, 1}, {"...", 7, 2}};
    for (const auto& c : cases) {
        Fill(combo, c.flags);
        EXPECT_EQ(combo.FindSelectableItem(c.index), c.found) << c.flags << " " << c.index;
        EXPECT_EQ(combo.SetCurSel(c.index), c.found) << c.flags << " " << c.index;
    }
    Fill(combo, "....");
    combo.SetCurSel(1);
    combo.DisableItem(1);
    EXPECT_EQ(combo.currentIndex(), 2);
    Fill(combo, "..DN");
    combo.SetCurSel(1);
    combo.DisableItem(1);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_FALSE(combo.IsItemEnabled(1));
    combo.EnableAllItems();
    EXPECT_TRUE(combo.IsItemEnabled(1));
    EXPECT_FALSE(combo.IsItemSelectable(3));
    EXPECT_FALSE(combo.isEnabled());  // until the owner enables it
}

TEST(CustomComboBoxTest, ArrowKeysNeverChooseADisabledItem) {
    CCustomComboBox combo;
    combo.Initialize();
    combo.setEnabled(true);
    combo.show();
    const struct {
        const char* flags;
        int from;
        Qt::Key key;
        int to;
    } cases[] = {
        {"..D.", 1, Qt::Key_Down, 3},  {"..DD", 1, Qt::Key_Down, 1},  {"..N.", 1, Qt::Key_Down, 3},
        {"...", 2, Qt::Key_Down, 2},   {"...", 0, Qt::Key_Up, 0},     {".D..", 2, Qt::Key_Up, 0},
        {"DD..", 2, Qt::Key_Left, 2},  {"....", 1, Qt::Key_Right, 2}, {".N..", 2, Qt::Key_Up, 0},
        {"..ND.", 1, Qt::Key_Down, 4},
    };
    for (const auto& c : cases) {
        Fill(combo, c.flags);
        combo.setCurrentIndex(c.from);
        QTest::keyClick(&combo, c.key);
        EXPECT_EQ(combo.currentIndex(), c.to) << c.flags << " from " << c.from << " key " << c.key;
    }
}

// Either vertical arrow with Alt, and F4, open the list and leave the selection where it was;
// the list then has the keys.
TEST(CustomComboBoxTest, AltWithAnArrowAndF4OpenTheListWithoutMovingTheSelection) {
    CCustomComboBox combo;
    combo.Initialize();
    Fill(combo, "...");
    combo.setEnabled(true);
    combo.resize(120, 22);
    combo.show();
    QAbstractItemView* list = combo.view();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{Qt::Key_Up, Qt::AltModifier}, {Qt::Key_Down, Qt::AltModifier}, {Qt::Key_F4, Qt::NoModifier}};
    for (const auto& c : cases) {
        combo.setCurrentIndex(1);
        QTest::keyClick(&combo, c.key, c.modifiers);
        EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return list->isVisible(); }))
            << "the list did not open for key " << c.key << " modifiers " << c.modifiers;
        EXPECT_EQ(combo.currentIndex(), 1) << "key " << c.key << " modifiers " << c.modifiers;
        combo.hidePopup();
        ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return !list->isVisible(); })) << "the list did not close";
    }
}

TEST(CustomComboBoxTest, ClicksInTheOpenListSkipDisabledItems) {
    CCustomComboBox combo;
    combo.Initialize();
    Fill(combo, ".D..");
    combo.setEnabled(true);
    combo.resize(120, 22);
    combo.show();
    combo.SetCurSel(0);
    combo.showPopup();
    QAbstractItemView* list = combo.view();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list->isVisible(); }));
    const QPoint disabled = list->visualRect(combo.model()->index(1, 0)).center();
    EXPECT_EQ(combo.ItemFromPoint(disabled), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, disabled);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_TRUE(list->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(combo.model()->index(2, 0)).center());
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.ItemFromPoint(QPoint(5, 100000)), -1);
}

// Keys in the open list, then Enter, and the wheel over the closed box.
TEST(CustomComboBoxTest, NeitherTheOpenListNorTheWheelChoosesADisabledItem) {
    CCustomComboBox combo;
    combo.Initialize();
    combo.setEnabled(true);
    combo.resize(120, 22);
    combo.show();
    const struct {
        const char* flags;
        int from;
        Qt::Key key;  // Qt::Key_unknown: no key, only the wheel
        int wheel;    // angle delta: below 0 down the list, above 0 up
        int to;
    } cases[] = {
        {".D..", 0, Qt::Key_Down, 0, 2},
        {"..DD", 1, Qt::Key_Down, 0, 1},
        {"..D.", 3, Qt::Key_Up, 0, 1},
        {"D...", 3, Qt::Key_Home, 0, 3},  // Enter on the disabled first item chooses nothing
        {".D..", 0, Qt::Key_unknown, -120, 2},
        {"DD..", 2, Qt::Key_unknown, 120, 2},
        {"..D.", 3, Qt::Key_unknown, 120, 1},
    };
    for (const auto& c : cases) {
        Fill(combo, c.flags);
        combo.setCurrentIndex(c.from);
        if (c.key != Qt::Key_unknown) {
            combo.showPopup();
            QAbstractItemView* list = combo.view();
            ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list->isVisible(); }));
            QTest::keyClick(list, c.key);
            QTest::keyClick(list, Qt::Key_Return);
            combo.hidePopup();
        } else {
            const QPoint centre = combo.rect().center();
            QWheelEvent wheel(centre, combo.mapToGlobal(centre), QPoint(), QPoint(0, c.wheel), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&combo, &wheel);
        }
        EXPECT_EQ(combo.currentIndex(), c.to) << c.flags << " from " << c.from << " key " << c.key << " wheel " << c.wheel;
    }
}

TEST(CustomComboBoxTest, ItemPainting) {
    CCustomComboBox combo;
    combo.Initialize();
    Fill(combo, ".D");
    const FixedTextMeasurer fixed(6, 10, 3);
    MemoryDc dc(60, 16);
    dc.SetTextMeasurer(&fixed);
    const Rect r(0, 0, 60, 16);
    combo.DrawItem(dc, 0, r, ODS_SELECTED);
    EXPECT_EQ(dc.GetPixel(50, 14), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(dc.GetPixel(2, 0), ~GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFFu);  // text at left + 2, top
    combo.DrawItem(dc, 1, r, ODS_SELECTED);  // a disabled item is never highlighted
    EXPECT_EQ(dc.GetPixel(50, 14), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(dc.GetPixel(2, 0), GetSysColor(COLOR_GRAYTEXT));
    combo.DrawItem(dc, 0, r, ODS_DISABLED);
    EXPECT_EQ(dc.GetPixel(2, 0), GetSysColor(COLOR_GRAYTEXT));
}

TEST(CustomComboBoxTest, ItemsFollowAFontChange) {
    CCustomComboBox combo;
    combo.addItem("i0");
    auto listItemHeight = [&] {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 60, 10);
        return combo.itemDelegate()->sizeHint(option, combo.model()->index(0, 0)).height();
    };
    auto fontHeight = [&] {
        MemoryDc measure(1, 1);
        measure.SelectFont(QFontToLogFont(combo.font()));
        return measure.GetTextMetrics().height;
    };
    for (int pixels : {10, 31}) {
        QFont font = combo.font();
        font.setPixelSize(pixels);
        combo.setFont(font);
        MemoryDc dc(60, 40);
        combo.DrawItem(dc, 0, Rect(0, 0, 60, 40), 0);
        EXPECT_EQ(dc.GetFont().height, -pixels);
        EXPECT_EQ(listItemHeight(), fontHeight());
    }
}

TEST(CustomComboBoxTest, TipForACutSelectionText) {
    CCustomComboBox combo;
    combo.Initialize();
    combo.addItem("ok");
    combo.addItem("a selection text far too long for this little box");
    combo.setEnabled(true);
    combo.resize(100, 22);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    auto moveOver = [&](QPoint point) {
        QMouseEvent move(QEvent::MouseMove, point, combo.mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&combo, &move);
    };
    combo.setCurrentIndex(0);
    moveOver(QPoint(20, 10));
    EXPECT_EQ(combo.VisibleTip(), nullptr);
    combo.setCurrentIndex(1);
    moveOver(QPoint(21, 10));
    ASSERT_NE(combo.VisibleTip(), nullptr);
    EXPECT_EQ(combo.VisibleTip()->text(), combo.itemText(1));
    EXPECT_EQ(combo.VisibleTip()->pos(), combo.mapToGlobal(QPoint(1, 3)));
    pointermove::MoveTo(&combo, QPoint(300, 300));
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return combo.VisibleTip() == nullptr; }, 3000));
}

}  // namespace
