// The icon list: cell arithmetic, deletion and selection, keys, clicks on the parts of a cell,
// the context menu, painting in its colours, tooltips and the cells a hover repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <string>
#include <vector>

#include "platform/paint/Dc.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CIconListCtrl.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kCheckedMark = 0x203040;
constexpr COLORREF kDeleteButton = 0x0000E0;
constexpr COLORREF kPicture = 0x705030;

class RecordingDelegate : public CIconListCtrlDelegate {
public:
    std::vector<std::string> calls;
    bool offerMenu = true;

    void OnLabelClick(int index, CIconListCtrl&) override { calls.push_back("label " + std::to_string(index)); }
    void OnDeleteItem(int index, CIconListCtrl&) override { calls.push_back("delete " + std::to_string(index)); }
    void OnItemActivate(int index, CIconListCtrl&) override { calls.push_back("activate " + std::to_string(index)); }
    std::unique_ptr<QMenu> GetContextMenu(int index, CIconListCtrl&) override {
        calls.push_back("menu " + std::to_string(index));
        if (!offerMenu) return nullptr;
        auto menu = std::make_unique<QMenu>();
        menu->addAction("Change name")->setData(0x801A);
        menu->addAction("Delete")->setData(0x8013);
        return menu;
    }
    void DrawItemPicture(int, CIconListCtrl&, Dc& dc, const Rect& picture) override {
        dc.FillSolidRect(picture, kPicture);
    }
    std::optional<QCursor> GetItemCursor(int index) override {
        if (index < 0) return std::nullopt;
        return QCursor(Qt::PointingHandCursor);
    }
};

class IconListTest : public ::testing::Test {
protected:
    void SetUp() override {
        images_.WritePicture("iconList/checked.png", 8, 8, kCheckedMark);
        images_.WritePicture("iconList/delete.png", 10, 10, kDeleteButton);
        list_.resize(492, 156);
        list_.Initialize("iconList", &delegate_);
    }
    void Fill(int count, bool deletable = false) {
        for (int i = 0; i < count; ++i) list_.AddItem(QString("Item %1").arg(i), QString("Tip %1").arg(i), deletable);
    }
    void Click(Qt::MouseButton button, QPoint point) { QTest::mouseClick(list_.viewport(), button, {}, point); }
    void Key(Qt::Key key) { QTest::keyClick(&list_, key); }

    skinfixture::ImagesFolder images_;
    RecordingDelegate delegate_;
    CIconListCtrl list_;
    FixedTextMeasurer fixed_{6, 10, 3};
};

TEST_F(IconListTest, CellArithmetic) {
    Fill(6);
    EXPECT_EQ(list_.GetCellRect(0), Rect(0, 0, 107, 71));
    EXPECT_EQ(list_.GetCellRect(5), Rect(114, 78, 221, 149));
    EXPECT_EQ(list_.GetItemLabelRect(5), Rect(115, 134, 220, 148));
    EXPECT_EQ(list_.GetPictureRect(5), Rect(115, 79, 220, 133));
    EXPECT_EQ(list_.GetDeleteButtonRect(list_.GetCellRect(5)), Rect(211, 78, 221, 88));
    EXPECT_EQ(list_.GetColumnCount(), 4);
    EXPECT_EQ(list_.GetColumnWidth(3), 114);
    EXPECT_EQ(list_.MeasureItem(), 78);
}

TEST_F(IconListTest, RowsFollowTheItems) {
    Fill(5);
    EXPECT_EQ(list_.GetRowCount(), 2);
    list_.DeleteItem(4);
    EXPECT_EQ(list_.GetRowCount(), 1);
    Fill(4);  // 8 items, two full rows; deleting the first leaves a gap in the last row only
    list_.DeleteItem(0);
    EXPECT_EQ(list_.GetRowCount(), 2);
    list_.DeleteAllItems();
    EXPECT_EQ(list_.GetRowCount(), 0);
    EXPECT_EQ(list_.GetCurSel(), 0);
}

TEST_F(IconListTest, DeletionMovesTheSelection) {
    const struct {
        int count, selected, deleted, selectedAfter, countAfter;
    } cases[] = {
        {3, 2, 2, 1, 2},   // the selected last item: the new last one
        {1, 0, 0, -1, 0},  // the only item: nothing selected
        {4, 2, 0, 1, 3},   // below the selection: follows its item
        {4, 1, 3, 1, 3},   // above: unchanged
        {4, 1, 4, 1, 4},   // outside the items: ignored
        {4, 1, -1, 1, 4},
    };
    for (const auto& c : cases) {
        list_.DeleteAllItems();
        Fill(c.count);
        list_.SetCurSel(c.selected);
        list_.DeleteItem(c.deleted);
        EXPECT_EQ(list_.GetCurSel(), c.selectedAfter) << c.count << " " << c.deleted;
        EXPECT_EQ(list_.GetItemCount(), c.countAfter);
    }
}

TEST_F(IconListTest, IndexOperationsIgnoreIndexesOutsideTheItems) {
    Fill(3);
    list_.SetCurSel(2);
    for (int bad : {3, 99, -2}) {
        list_.SetCurSel(bad);
        list_.SetItemChecked(bad, true);
        list_.SetItemText(bad, "x");
        list_.RedrawItem(bad);
    }
    EXPECT_EQ(list_.GetCurSel(), 2);
    EXPECT_TRUE(list_.GetCheckedItems().empty());
    list_.SetCurSel(-1);
    EXPECT_EQ(list_.GetCurSel(), -1);
    list_.SetItemChecked(2, true);
    list_.SetItemChecked(0, true);
    EXPECT_EQ(list_.GetCheckedItems(), (std::vector<int>{0, 2}));
}

TEST_F(IconListTest, Keys) {
    const struct {
        int count, selected;
        Qt::Key key;
        int expected;
    } cases[] = {
        {10, 5, Qt::Key_Down, 9}, {10, 6, Qt::Key_Down, 9},  {12, 5, Qt::Key_Down, 9},
        {10, 2, Qt::Key_Up, 0},   {10, 6, Qt::Key_Up, 2},    {10, 0, Qt::Key_Left, 0},
        {10, 3, Qt::Key_Left, 2}, {10, 9, Qt::Key_Right, 9}, {10, 3, Qt::Key_Right, 4},
        {10, 5, Qt::Key_Home, 0}, {10, 5, Qt::Key_End, 9},   {10, -1, Qt::Key_Left, -1},
        {10, -1, Qt::Key_Right, 0},
    };
    list_.show();
    for (const auto& c : cases) {
        list_.DeleteAllItems();
        Fill(c.count);
        list_.SetCurSel(c.selected);
        Key(c.key);
        EXPECT_EQ(list_.GetCurSel(), c.expected) << c.selected << " key " << c.key;
    }
    list_.SetCurSel(3);
    Key(Qt::Key_Space);
    Key(Qt::Key_Delete);
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"activate 3", "delete 3"}));

    // Only item deleted, items added since: nothing selected, so Space and Delete do nothing.
    delegate_.calls.clear();
    list_.DeleteAllItems();
    Fill(1);
    list_.DeleteItem(0);
    Fill(2);
    ASSERT_EQ(list_.GetCurSel(), -1);
    Key(Qt::Key_Space);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(delegate_.calls.empty());
}

TEST_F(IconListTest, ClicksOnTheButtonTheLabelAndTheCell) {
    list_.show();
    list_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list_));
    list_.AddItem("deletable", "", true);
    list_.AddItem("fixed", "", false);
    list_.SetCurSel(0);
    // The delete button's place on both cells (top-right corner).
    Click(Qt::LeftButton, QPoint(105, 2));
    Click(Qt::LeftButton, QPoint(114 + 105, 2));
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"delete 0", "activate 1"}));
    EXPECT_EQ(list_.GetCurSel(), 1);
    delegate_.calls.clear();
    Click(Qt::LeftButton, QPoint(50, 65));  // the label strip of item 0
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"label 0"}));
    EXPECT_EQ(list_.GetCurSel(), 1);
    delegate_.calls.clear();
    Click(Qt::LeftButton, QPoint(50, 100));  // below the last row: nothing
    Click(Qt::LeftButton, QPoint(109, 30));  // between two cells
    EXPECT_TRUE(delegate_.calls.empty());
    EXPECT_TRUE(list_.hasFocus());
}

TEST_F(IconListTest, RightClickAsksForTheMenuAndTheCommandReachesTheOwner) {
    list_.show();
    Fill(2);
    delegate_.offerMenu = false;
    Click(Qt::RightButton, QPoint(20, 120));  // below the last row
    Click(Qt::RightButton, QPoint(114 + 20, 20));
    EXPECT_EQ(delegate_.calls, (std::vector<std::string>{"menu -1", "menu 1"}));
    EXPECT_EQ(list_.GetCurSel(), 1);

    delegate_.offerMenu = true;
    QSignalSpy commands(&list_, &RowListBase::menuCommand);
    QTimer::singleShot(50, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        menu->setActiveAction(menu->actions().at(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Click(Qt::RightButton, QPoint(20, 20));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 0x8013);
}

TEST_F(IconListTest, PaintsCellsInTheirColours) {
    list_.show();
    list_.AddItem("A", "", true);
    list_.AddItem("B", "", false);
    list_.AddItem("C", "", false);
    list_.SetItemChecked(1, true);
    list_.SetItemChecked(2, true);
    list_.SetCurSel(0);
    pointermove::MoveTo(list_.viewport(), QPoint(228 + 50, 30));  // hover item 2
    ASSERT_EQ(list_.GetHoveredItem(), 2);
    list_.clearFocus();
    QImage image = widgetrender::Render(list_, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 0, 30), CIconListCtrl::kSelectedPen);  // selected, no focus
    EXPECT_EQ(ColorAt(image, 114, 30), CIconListCtrl::kOtherPen);
    EXPECT_EQ(ColorAt(image, 2, 57), CIconListCtrl::kOtherStrip);
    EXPECT_EQ(ColorAt(image, 116, 57), CIconListCtrl::kCheckedStrip);
    EXPECT_EQ(ColorAt(image, 230, 57), CIconListCtrl::kHoveredStrip);  // hovered and checked
    EXPECT_EQ(ColorAt(image, 50, 30), kPicture);
    EXPECT_EQ(ColorAt(image, 100, 3), kDeleteButton);
    EXPECT_EQ(ColorAt(image, 114 + 100, 3), kPicture);  // not deletable
    EXPECT_EQ(ColorAt(image, 115, 2), kCheckedMark);
    EXPECT_EQ(ColorAt(image, 3, 3), kPicture);          // not checked
    EXPECT_EQ(ColorAt(image, 110, 30), 0xFFFFFFu);      // between cells
    EXPECT_EQ(ColorAt(image, 400, 30), 0xFFFFFFu);      // no cell
    // The label "A" centred in the strip less 3 pixels a side: one 6-pixel cell.
    const Rect strip = list_.GetItemLabelRect(0);
    const int textLeft = strip.left + 3 + (strip.Width() - 6 - 6) / 2;
    EXPECT_EQ(ColorAt(image, textLeft, strip.top + (strip.Height() - 13) / 2), 0x000000u);

    list_.setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list_.hasFocus(); }));
    image = widgetrender::Render(list_, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 0, 30), CIconListCtrl::kSelectedFocusPen);
}

TEST_F(IconListTest, HoverTooltipCursorAndRepaints) {
    list_.show();
    Fill(6);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    pointermove::MoveTo(list_.viewport(), QPoint(20, 20));
    QApplication::processEvents();
    list_.ResetPaintCounts();
    pointermove::MoveTo(list_.viewport(), QPoint(114 + 20, 78 + 20));  // item 0 -> item 5
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return list_.PaintCounts().at(5) > 0; }));
    QApplication::processEvents();
    const std::vector<int> painted = list_.PaintCounts();
    EXPECT_EQ(painted, (std::vector<int>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(list_.GetHoveredItem(), 5);
    EXPECT_EQ(list_.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(list_.testAttribute(Qt::WA_SetCursor));

    QHelpEvent help(QEvent::ToolTip, QPoint(134, 98), list_.viewport()->mapToGlobal(QPoint(134, 98)));
    QApplication::sendEvent(list_.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Tip 5");

    pointermove::MoveTo(list_.viewport(), QPoint(470, 20));  // right of the columns
    EXPECT_EQ(list_.GetHoveredItem(), -1);
    EXPECT_EQ(list_.viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(IconListTest, LabelEditorLosingTheFocusTellsTheOwner) {
    list_.show();
    Fill(1);
    auto* editor = new QLineEdit(list_.viewport());
    editor->setGeometry(ToQRect(list_.GetItemLabelRect(0)));
    list_.WatchEditor(editor);
    editor->show();
    QSignalSpy lost(&list_, &RowListBase::editorFocusLost);
    editor->setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return editor->hasFocus(); }));
    list_.setFocus();
    EXPECT_EQ(lost.count(), 0);  // arrives after the event, as a posted notification
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return lost.count() == 1; }));
    EXPECT_EQ(lost.at(0).at(0).value<QWidget*>(), editor);
}

}  // namespace
