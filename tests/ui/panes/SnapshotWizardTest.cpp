#include "ui/dialogs/CSnapshotDlg.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/BackgroundEffect.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/ShellFixture.h"

namespace {

struct SnapshotWizardTest : shelltest::ShellFixture {
    void TearDown() override {
        CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
        ShellFixture::TearDown();
    }
};

TEST_F(SnapshotWizardTest, CountsDownTakesAtTheFourthTickAndAcceptsAnUprightFrame) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Test Cam");
    window_->show();
    QTest::qWait(1500);  // the camera's first frames reach the output
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    wizard.UseManualTicks();
    EXPECT_FALSE(wizard.AcceptButton().isEnabled());
    wizard.OnTakeSnapshot();
    std::vector<int> shown{wizard.Countdown()};
    for (int tick = 0; tick < 3; ++tick) {
        wizard.Tick();
        shown.push_back(wizard.Countdown());
        EXPECT_EQ(wizard.TakenFrame(), nullptr);
    }
    EXPECT_EQ(shown, std::vector<int>({3, 2, 1, 0}));
    wizard.Tick();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    EXPECT_TRUE(wizard.AcceptButton().isEnabled());
    // The test camera's bars: light at the top, dark at the bottom, also in the preview.
    const QImage& preview = wizard.Preview();
    ASSERT_EQ(preview.size(), QSize(318, 238));
    EXPECT_GT(qGray(preview.pixel(5, 5)), 150);
    EXPECT_LT(qGray(preview.pixel(5, 232)), 100);
    wizard.OnAccept();
    EXPECT_EQ(wizard.result(), 1);
    EXPECT_TRUE(CBackgroundEffect::HasBackgroundSnapshot());
}

TEST_F(SnapshotWizardTest, NoFrameKeepsTheWizardOpenAndAnotherSizeEndsItWithZero) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Test Cam");
    window_->show();
    QTest::qWait(1500);
    BoxAnswerer boxes;
    {
        CSnapshotDlg noPump(nullptr, window_.get());  // no frame comes within the bound
        noPump.UseManualTicks();
        noPump.OnTakeSnapshot();
        for (int tick = 0; tick < 4; ++tick) noPump.Tick();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.front().contains("could not take a snapshot"));
        EXPECT_FALSE(noPump.AcceptButton().isEnabled());
        EXPECT_FALSE(noPump.IsCounting());
    }
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    wizard.UseManualTicks();
    wizard.OnTakeSnapshot();
    for (int tick = 0; tick < 4; ++tick) wizard.Tick();
    ASSERT_NE(wizard.TakenFrame(), nullptr);
    const int takenWidth = wizard.TakenFrame()->width();
    real_->SetForcedFrameSize(takenWidth == 640 ? 320 : 640, takenWidth == 640 ? 240 : 480);
    QTest::qWait(500);
    wizard.OnAccept();
    EXPECT_EQ(wizard.result(), 0);
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts.back().contains("output size changed"));
    EXPECT_FALSE(CBackgroundEffect::HasBackgroundSnapshot());
}

}  // namespace
