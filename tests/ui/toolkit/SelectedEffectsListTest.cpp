// The selected-effects list: delete buttons, the column's width, hover, tooltips, painting,
// and reordering by dragging inside the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <set>
#include <string>
#include <vector>

#include "platform/paint/Dc.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CSelectedEffectsList.h"
#include "ui/toolkit/SysColors.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kDelete = 0x808080, kDeleteOver = 0x2020D0, kCenter = 0xF0E0D0, kLeft = 0x604020, kRight = 0x206040;

class Effects : public CSelectedEffectsListDelegate {
public:
    std::vector<std::string> moves;
    std::set<int> fixed;
    void GetItemText(QString& text, int row) override { text = QString("E%1").arg(row); }
    void GetItemToolTip(QString& text, int row) override { text = QString("Effect number %1").arg(row); }
    bool CanDragItem(int row) override { return !fixed.count(row); }
    void MoveItem(int from, int to) override { moves.push_back(std::to_string(from) + "->" + std::to_string(to)); }
};

class SelectedEffectsListTest : public ::testing::Test {
protected:
    void SetUp() override {
        images_.WritePicture("selectedEffects/delete_normal.png", 18, 12, kDelete);
        images_.WritePicture("selectedEffects/delete_over.png", 18, 12, kDeleteOver);
        images_.WritePicture("selectedEffects/background_center.png", 1, 22, kCenter);
        images_.WritePicture("selectedEffects/background_left.png", 4, 22, kLeft);
        images_.WritePicture("selectedEffects/background_right.png", 3, 22, kRight);
        list_.resize(200, 100);  // four rows fit
        list_.Initialize("selectedEffects", &effects_);
    }
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) list_.InsertRow(list_.GetRowCount(), QString());
    }
    QPoint RowPoint(int row) const { return QPoint(60, row * 22 + 11); }

    skinfixture::ImagesFolder images_;
    Effects effects_;
    CSelectedEffectsList list_;
    FixedTextMeasurer fixed_{6, 10, 3};
};

TEST_F(SelectedEffectsListTest, DeleteButtonsAndTheColumnWidth) {
    EXPECT_EQ(list_.GetColumnWidth(0), 0);
    AddRows(1);
    EXPECT_EQ(list_.GetColumnWidth(0), 200);
    EXPECT_EQ(list_.GetDeleteButtonRect(0), Rect(0, 0, 18, 22));
    EXPECT_TRUE(list_.IsPointOnDeleteButton(17, 21));
    EXPECT_FALSE(list_.IsPointOnDeleteButton(18, 5));
    EXPECT_FALSE(list_.IsPointOnDeleteButton(5, 22));  // below the last row
    const int narrow = 200 - SysColors::GetSystemMetrics(SM_CXVSCROLL);
    AddRows(4);  // five rows overflow
    EXPECT_EQ(list_.GetColumnWidth(0), narrow);
    list_.DeleteRow(4);  // the deleted row still counts: 5 x 22 > 100
    EXPECT_EQ(list_.GetColumnWidth(0), narrow);
    list_.DeleteRow(3);
    EXPECT_EQ(list_.GetColumnWidth(0), 200);
}

TEST_F(SelectedEffectsListTest, HoverPaintsTheOverButtonOnThatRowOnly) {
    AddRows(3);
    list_.show();
    pointermove::MoveTo(list_.viewport(), RowPoint(1));
    EXPECT_EQ(list_.GetHoveredRow(), 1);
    EXPECT_EQ(list_.tooltipAt(RowPoint(1)), "Effect number 1");
    QImage image = widgetrender::Render(list_, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 5, 5), kDelete);
    EXPECT_EQ(ColorAt(image, 5, 22 + 5), kDeleteOver);
    EXPECT_EQ(ColorAt(image, 5, 44 + 5), kDelete);
    // Background: left 4 pixels, right 3, the middle between; the text at 18 + 5.
    EXPECT_EQ(ColorAt(image, 100, 2), kCenter);
    EXPECT_EQ(ColorAt(image, 199, 2), kRight);
    EXPECT_EQ(ColorAt(image, 197, 2), kRight);
    EXPECT_EQ(ColorAt(image, 196, 2), kCenter);
    EXPECT_EQ(ColorAt(image, 23, (22 - 13) / 2), CSelectedEffectsList::kTextColour);
    EXPECT_EQ(ColorAt(image, 100, 80), 0xFFFFFFu);  // below the rows

    pointermove::MoveTo(list_.viewport(), QPoint(60, 90));
    EXPECT_EQ(list_.GetHoveredRow(), -1);
    EXPECT_EQ(list_.tooltipAt(QPoint(60, 90)), "");
}

TEST_F(SelectedEffectsListTest, DraggingMovesOntoAnotherRowOnly) {
    AddRows(4);
    effects_.fixed = {2};
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    auto drag = [&](int from, QPoint to) {
        QTest::mousePress(list_.viewport(), Qt::LeftButton, {}, RowPoint(from));
        pointermove::MoveTo(list_.viewport(), RowPoint(from) + QPoint(0, 12));
        pointermove::MoveTo(list_.viewport(), to);
        const bool dragging = list_.IsDragging();
        if (dragging) {
            EXPECT_EQ(list_.DragImageWindow()->pos(), list_.viewport()->mapToGlobal(to) - QPoint(10, 15));
        }
        QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, to);
        EXPECT_FALSE(list_.IsDragging());
        return dragging;
    };
    EXPECT_TRUE(drag(0, RowPoint(3)));
    EXPECT_TRUE(drag(1, RowPoint(1)));          // onto itself
    EXPECT_TRUE(drag(1, QPoint(60, 95)));       // below the rows
    EXPECT_FALSE(drag(2, RowPoint(0)));         // the owner refuses
    EXPECT_EQ(effects_.moves, (std::vector<std::string>{"0->3"}));
    EXPECT_EQ(list_.DragImageWindow(), nullptr);
}

TEST_F(SelectedEffectsListTest, ADragWhoseGrabIsLostEndsWithoutAMove) {
    AddRows(3);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    QTest::mousePress(list_.viewport(), Qt::LeftButton, {}, RowPoint(0));
    pointermove::MoveTo(list_.viewport(), RowPoint(0) + QPoint(0, 12));
    ASSERT_TRUE(list_.IsDragging());
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.grabMouse();
    other.releaseMouse();
    pointermove::MoveTo(list_.viewport(), RowPoint(2));
    EXPECT_FALSE(list_.IsDragging());
    QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, RowPoint(2));
    EXPECT_TRUE(effects_.moves.empty());
}

}  // namespace
