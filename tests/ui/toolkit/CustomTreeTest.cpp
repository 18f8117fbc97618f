// The skinned tree: group bars and entry rows in their colours, hit tests, single clicks,
// info tips, item data with the mark bit, and the rows a mark change repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CCustomTreeCtrl.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kLeft = 0x000080, kCenter = 0x008000, kRight = 0x800000, kMark = 0x008080, kMarkOpen = 0x808000;
constexpr COLORREF kHiLeft = 0x0000F0, kHiCenter = 0x00F000, kHiRight = 0xF00000, kHiMark = 0x00F0F0, kHiOpen = 0xF0F000;

class CustomTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const struct {
            const char* name;
            int width;
            COLORREF colour;
        } images[] = {{"group_left", 3, kLeft},       {"group_center", 1, kCenter},   {"group_right", 2, kRight},
                      {"group_tr", 8, kMark},         {"group_tr_expanded", 8, kMarkOpen},
                      {"group_left_selected", 3, kHiLeft}, {"group_center_selected", 1, kHiCenter},
                      {"group_right_selected", 2, kHiRight}, {"group_tr_selected", 8, kHiMark},
                      {"group_tr_expanded_selected", 8, kHiOpen}};
        for (const auto& image : images)
            images_.WritePicture(std::string("tree/") + image.name + ".png", image.width, 10, image.colour);
        tree_.resize(200, 150);
        tree_.LoadSkin("tree");
        group_ = tree_.InsertItem("Sources", nullptr, 28);
        entry_ = tree_.InsertItem("Camera", group_, 21);
        deep_ = tree_.InsertItem("Deeper", entry_, 21);
        empty_ = tree_.InsertItem("Empty", nullptr, 28);
    }
    QImage Render() { return widgetrender::Render(tree_, 0x123456, &fixed_); }

    skinfixture::ImagesFolder images_;
    CCustomTreeCtrl tree_;
    FixedTextMeasurer fixed_{6, 10, 3};
    HTREEITEM group_ = nullptr, entry_ = nullptr, deep_ = nullptr, empty_ = nullptr;
};

TEST_F(CustomTreeTest, GroupBars) {
    QImage image = Render();
    // A collapsed group with children: left, mark, middle, right; the label at 11 + 5.
    EXPECT_EQ(ColorAt(image, 0, 5), kLeft);
    EXPECT_EQ(ColorAt(image, 3, 5), kMark);
    EXPECT_EQ(ColorAt(image, 10, 27), kMark);
    EXPECT_EQ(ColorAt(image, 11, 27), kCenter);
    EXPECT_EQ(ColorAt(image, 197, 27), kCenter);
    EXPECT_EQ(ColorAt(image, 198, 0), kRight);
    EXPECT_EQ(ColorAt(image, 16, (28 - 13) / 2), CCustomTreeCtrl::kGroupLabel);
    // A group without children: no mark, the middle from the row's left edge, label at 5.
    EXPECT_EQ(ColorAt(image, 0, 28 + 27), kCenter);
    EXPECT_EQ(ColorAt(image, 5, 28 + (28 - 13) / 2), CCustomTreeCtrl::kGroupLabel);
    EXPECT_EQ(ColorAt(image, 100, 100), 0xFFFFFFu);

    tree_.Expand(group_, TVE_EXPAND);
    tree_.SetItemMarked(group_, true);  // highlighted: the selected set
    image = Render();
    EXPECT_EQ(ColorAt(image, 0, 5), kHiLeft);
    EXPECT_EQ(ColorAt(image, 3, 5), kHiOpen);
    EXPECT_EQ(ColorAt(image, 50, 5), kHiCenter);
}

TEST_F(CustomTreeTest, EntryRows) {
    tree_.Expand(group_, TVE_EXPAND);
    QImage image = Render();
    EXPECT_EQ(ColorAt(image, 100, 28 + 10), CCustomTreeCtrl::kEntryBackground);
    EXPECT_EQ(ColorAt(image, 30, 28 + (21 - 13) / 2), CCustomTreeCtrl::kEntryText);
    EXPECT_EQ(ColorAt(image, 29, 28 + (21 - 13) / 2), CCustomTreeCtrl::kEntryBackground);
    tree_.SetItemMarked(entry_, true);  // highlighted, not focused: lines of the entry colour
    image = Render();
    EXPECT_EQ(ColorAt(image, 100, 28 + 10), CCustomTreeCtrl::kEntryHighlight);
    EXPECT_EQ(ColorAt(image, 100, 28), CCustomTreeCtrl::kEntryBackground);
    EXPECT_EQ(ColorAt(image, 100, 28 + 20), CCustomTreeCtrl::kEntryBackground);
    EXPECT_EQ(ColorAt(image, 0, 28 + 10), CCustomTreeCtrl::kEntryHighlight);

    tree_.show();
    tree_.activateWindow();
    tree_.setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return tree_.hasFocus(); }));
    tree_.SelectItem(entry_);
    image = Render();
    EXPECT_EQ(ColorAt(image, 0, 28 + 10), CCustomTreeCtrl::kEntryFrame);
    EXPECT_EQ(ColorAt(image, 100, 28), CCustomTreeCtrl::kEntryFrame);
    EXPECT_EQ(ColorAt(image, 100, 28 + 10), CCustomTreeCtrl::kEntryHighlight);
}

TEST_F(CustomTreeTest, HitTests) {
    tree_.show();
    const struct {
        QPoint point;
        HTREEITEM item;
        unsigned flags;
    } cases[] = {{{5, 5}, group_, TVHT_ONITEMLABEL}, {{199, 40}, empty_, TVHT_ONITEMLABEL},
                 {{5, 56}, nullptr, TVHT_NOWHERE},   {{-1, 5}, nullptr, TVHT_TOLEFT},
                 {{201, 5}, nullptr, TVHT_TORIGHT},  {{5, -3}, nullptr, TVHT_ABOVE},
                 {{5, 151}, nullptr, TVHT_BELOW},    {{-1, 151}, nullptr, TVHT_TOLEFT | TVHT_BELOW}};
    for (const auto& c : cases) {
        unsigned flags = 0;
        EXPECT_EQ(tree_.HitTest(c.point, &flags), c.item) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(flags, c.flags) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(CustomTreeTest, SingleClicks) {
    tree_.show();
    int changes = 0;
    QObject::connect(&tree_, &CCustomTreeCtrl::selectionChanged, [&] { ++changes; });
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_TRUE(tree_.IsExpanded(group_));
    EXPECT_EQ(tree_.GetSelectedItem(), group_);
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 30));  // the entry
    EXPECT_EQ(tree_.GetSelectedItem(), entry_);
    EXPECT_TRUE(tree_.IsExpanded(entry_));  // it has a child
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 55));  // the grandchild
    EXPECT_EQ(tree_.GetSelectedItem(), deep_);
    EXPECT_TRUE(tree_.IsExpanded(entry_));
    EXPECT_EQ(changes, 3);
    changes = 0;
    tree_.Expand(entry_, TVE_COLLAPSE);
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 60));  // the empty group
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 60));  // again
    EXPECT_EQ(changes, 3);  // select, then none and select again
    EXPECT_EQ(tree_.GetSelectedItem(), empty_);
    QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, QPoint(50, 140));  // below the last
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(tree_.hasFocus());  // the view's own click handling does not run
}

TEST_F(CustomTreeTest, InfoTipsAndHover) {
    tree_.show();
    tree_.Expand(group_, TVE_EXPAND);
    tree_.SetItemText(entry_, QString(30, 'x'));
    EXPECT_EQ(tree_.tooltipAt(QPoint(50, 30)), "");
    tree_.SetItemText(entry_, QString(31, 'y'));
    EXPECT_EQ(tree_.tooltipAt(QPoint(50, 30)), QString(31, 'y'));
    pointermove::MoveTo(tree_.viewport(), QPoint(50, 30));
    EXPECT_EQ(tree_.GetHoveredItem(), entry_);
    EXPECT_EQ(ColorAt(Render(), 100, 28 + 18), CCustomTreeCtrl::kEntryHighlight);
}

TEST_F(CustomTreeTest, ItemDataMarksAndRepaints) {
    tree_.SetItemMarked(entry_, true);
    tree_.SetItemData(entry_, 1234);
    EXPECT_TRUE(tree_.IsItemMarked(entry_));
    EXPECT_EQ(tree_.GetItemData(entry_), 1234u);
    EXPECT_EQ(tree_.GetItemParam(entry_), 1234u * 2 + 1);
    tree_.SetItemData(group_, 0x80000005u);  // 31 bits are kept
    EXPECT_EQ(tree_.GetItemData(group_), 5u);

    tree_.SetItemMarked(deep_, true);
    tree_.SetItemMarked(group_, true);
    tree_.UnmarkAll();
    EXPECT_FALSE(tree_.IsItemMarked(group_));
    EXPECT_FALSE(tree_.IsItemMarked(entry_));
    EXPECT_TRUE(tree_.IsItemMarked(deep_));  // two levels only

    tree_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
    QApplication::processEvents();
    tree_.ResetPaintCounts();
    tree_.SetItemMarked(empty_, false);  // unchanged: nothing repainted
    QApplication::processEvents();
    EXPECT_EQ(tree_.PaintCount(empty_), 0);
    tree_.SetItemMarked(empty_, true);
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return tree_.PaintCount(empty_) == 1; }));
    EXPECT_EQ(tree_.PaintCount(group_), 0);

    int changes = 0;
    QObject::connect(&tree_, &CCustomTreeCtrl::selectionChanged, [&] { ++changes; });
    tree_.SelectItem(group_);
    tree_.DeleteAllItems();
    EXPECT_EQ(tree_.GetSelectedItem(), nullptr);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tree_.GetRootItem(), nullptr);
}

}  // namespace

// A selected row is one the user sees: its collapsed groups open and the view scrolls to it.
TEST(CustomTreeSelection, SelectingAHiddenRowShowsIt) {
    CCustomTreeCtrl tree;
    tree.resize(200, 60);
    tree.show();
    HTREEITEM last = nullptr;
    for (int group = 0; group < 4; ++group) {
        HTREEITEM root = tree.InsertItem("Group", nullptr, 28);
        HTREEITEM entry = tree.InsertItem("Entry", root, 21);
        last = tree.InsertItem("Deeper", entry, 21);
    }
    tree.SelectItem(last);
    EXPECT_EQ(tree.GetSelectedItem(), last);
    EXPECT_TRUE(tree.IsExpanded(tree.GetParentItem(last)));
    EXPECT_TRUE(tree.IsExpanded(tree.GetParentItem(tree.GetParentItem(last))));
    const Rect shown = tree.GetItemRect(last);
    EXPECT_FALSE(shown.IsEmpty());
    EXPECT_GE(shown.top, 0);
    EXPECT_LE(shown.bottom, tree.viewport()->height());
}
