#include "ui/panes/CSelectedEffectsDlg.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CSelectedEffectsList.h"

namespace {

// An effect in the backgrounds' place of the output, doing nothing.
class StillBackground : public CBaseVideoEffect {
public:
    StillBackground() : CBaseVideoEffect(nullptr, "Backgrounds", "Beach", "", 0, kBuiltInEffect, 0, kZOrderBackground) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView&) override { return 1; }
};

struct SelectedEffectsTest : shelltest::ShellFixture {
    CSelectedEffectsDlg& Pane() { return *dynamic_cast<CSelectedEffectsDlg*>(window_->GetPane(PaneId::kSelectedEffects)); }
    CVideoProcessor& Processor() { return *real_->GetVideoProcessor(); }
    CBaseVideoEffect* Color(const std::string& name) {
        CEffectSubCategory* sub = Processor().GetEffectLibrary()->FindCategory("Effects")->FindSubCategory("Color");
        for (int i = 0; i < sub->GetEffectCount(); ++i)
            if (sub->GetEffect(i)->GetName() == name) return sub->GetEffect(i);
        ADD_FAILURE() << name;
        return nullptr;
    }
    QStringList Rows() {
        QStringList rows;
        for (int row = 0; row < Pane().List().GetRowCount(); ++row) {
            QString text;
            Pane().GetItemText(text, row);
            rows << text;
        }
        return rows;
    }
};

TEST_F(SelectedEffectsTest, RowsFollowTheOutputWithTheLastSelected) {
    StartShell();
    ProcessEvents();
    EXPECT_TRUE(Rows().isEmpty());  // the built-in colour and zoom effects are not listed
    Processor().GetEffectLibrary()->SetGroupLimit("Color", 2);
    ASSERT_EQ(Processor().SelectEffect(Color("Negative"), 1), kOk);
    ASSERT_EQ(Processor().SelectEffect(Color("Sepia"), 1), kOk);
    ProcessEvents();
    EXPECT_EQ(Rows(), QStringList({"Negative", "Sepia"}));
    EXPECT_EQ(Pane().List().GetSelectedRow(), 1);
    QString tip;
    Pane().GetItemToolTip(tip, 0);
    EXPECT_EQ(tip, "Type: Effects\nCategory: Color\nName: Negative");
    EXPECT_TRUE(Pane().CanDragItem(0));  // no background in the output

    // The delete button of a row takes its effect out; a click elsewhere keeps it.
    const Rect button = Pane().List().GetDeleteButtonRect(0);
    Pane().OnListClick(0, QPoint(button.left + 2, button.top + 2));
    ProcessEvents();
    EXPECT_EQ(Rows(), QStringList({"Sepia"}));
    const Rect row = Pane().List().GetRowRect(0);
    Pane().OnListClick(0, QPoint(row.right - 5, row.top + 5));
    EXPECT_EQ(Rows(), QStringList({"Sepia"}));
}

TEST_F(SelectedEffectsTest, ADragReordersAndClearAllEmptiesTheList) {
    StartShell();
    Processor().GetEffectLibrary()->SetGroupLimit("Color", 3);
    for (const char* name : {"Negative", "Sepia", "Ghost"}) ASSERT_EQ(Processor().SelectEffect(Color(name), 1), kOk);
    ProcessEvents();
    Pane().MoveItem(2, 0);
    ProcessEvents();
    Pane().UpdateList();
    EXPECT_EQ(Rows(), QStringList({"Ghost", "Negative", "Sepia"}));
    QTest::mouseClick(&Pane().ClearAllButton(), Qt::LeftButton);
    ProcessEvents();
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_LT(Processor().GetEffectIndex(Color("Ghost")), 0);
}

TEST_F(SelectedEffectsTest, ADragOverTheBackgroundStopsBelowIt) {
    StartShell();
    Processor().GetEffectLibrary()->SetGroupLimit("Color", 3);
    StillBackground background;
    ASSERT_GE(Processor().InsertEffectToStack(&background, -1), 0);
    for (const char* name : {"Negative", "Sepia"}) EXPECT_EQ(Processor().SelectEffect(Color(name), 1), kOk);
    ProcessEvents();
    Pane().UpdateList();
    EXPECT_EQ(Rows(), QStringList({"Beach", "Negative", "Sepia"}));
    EXPECT_FALSE(Pane().CanDragItem(0));
    EXPECT_TRUE(Pane().CanDragItem(2));
    Pane().MoveItem(2, 0);
    ProcessEvents();
    Pane().UpdateList();
    EXPECT_EQ(Rows(), QStringList({"Beach", "Sepia", "Negative"}));
    Processor().DeleteEffectFromStack(Processor().GetEffectIndex(&background));
}

}  // namespace
