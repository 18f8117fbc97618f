#include "ui/panes/CBackgroundControlDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/BackgroundEffect.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

struct BackgroundPaneTest : shelltest::ShellFixture {
    CBackgroundControlDlg& Pane() {
        return *dynamic_cast<CBackgroundControlDlg*>(window_->GetPane(PaneId::kBackground));
    }
    void TearDown() override {
        CBackgroundEffect::SetClipLine(0);
        CBackgroundEffect::EnableSnake(0);
        ShellFixture::TearDown();
    }
};

TEST_F(BackgroundPaneTest, ClipLinesShowTheirRadioAndAnOddValueNone) {
    StartShell();
    Pane().Create();
    for (const auto& [id, value] : CBackgroundControlDlg::kClipLines) {
        QTest::mouseClick(Pane().ClipLineRadios().button(id), Qt::LeftButton);
        EXPECT_EQ(CBackgroundEffect::GetClipLine(), value);
        EXPECT_EQ(Pane().ClipLineRadios().checkedId(), id);
    }
    CBackgroundEffect::SetClipLine(33);
    Pane().UpdateControls();
    for (QAbstractButton* radio : Pane().ClipLineRadios().buttons()) EXPECT_FALSE(radio->isChecked());
    QTest::mouseClick(Pane().ClipLineRadios().button(1150), Qt::LeftButton);
    EXPECT_EQ(CBackgroundEffect::GetClipLine(), 25);
    QTest::mouseClick(Pane().ClipLineRadios().button(1149), Qt::LeftButton);
    EXPECT_FALSE(Pane().ClipLineRadios().button(1150)->isChecked());  // one at a time again
}

TEST_F(BackgroundPaneTest, EnableFlipsTheStoredFlagAndTakeSnapshotRunsTheWizard) {
    StartShell();
    Pane().Create();
    CBackgroundEffect::EnableSnake(1);  // the box still shows the old state
    QTest::mouseClick(&Pane().EnableBox(), Qt::LeftButton);
    EXPECT_EQ(CBackgroundEffect::IsSnakeEnabled(), 0);
    EXPECT_FALSE(Pane().EnableBox().isChecked());
    QTest::mouseClick(&Pane().TakeSnapshotButton(), Qt::LeftButton);
    EXPECT_EQ(dialogs_.wizardRuns, 1);
}

}  // namespace
