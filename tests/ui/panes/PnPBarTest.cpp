#include "ui/panes/CPnPDlg.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/model/PelzoraModel.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

struct PnPBarTest : shelltest::ShellFixture {
    CPnPDlg& Bar() { return *dynamic_cast<CPnPDlg*>(window_->GetPane(PaneId::kPnP)); }
    void Press(int id) {
        QTest::mouseClick(&Bar().Button(id), Qt::LeftButton);
        ProcessEvents();
    }
    CVideoProcessor& Processor() { return *real_->GetVideoProcessor(); }
    // The window each layer's camera playlist reports to.
    std::vector<WindowHandle> CameraListeners() {
        std::vector<WindowHandle> listeners;
        for (int index = 0; index < Processor().GetLayerCount(); ++index)
            listeners.push_back(Processor().GetLayer(index)->GetPlayList(VideoSourceDesc::kCamera)->GetPlayList()->GetNotifyWindow());
        return listeners;
    }
    WindowHandle CameraPane() { return window_->GetPane(PaneId::kCamera)->handle(); }
};

}  // namespace

TEST_F(PnPBarTest, PictureInPictureTwiceKeepsTwoLayersAndShowsTheSourcesEachTime) {
    StartShell();
    EXPECT_EQ(Bar().Button(CPnPDlg::kSingle).GetCheck(), 1);
    EXPECT_TRUE(Bar().Button(CPnPDlg::kRec).isHidden());
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        ClickTab(CMainDlg::kEffectsTab);
        Press(CPnPDlg::kPiP);
        EXPECT_EQ(Processor().GetLayerCount(), 2);
        EXPECT_EQ(real_->GetPnPMode(), 1);
        EXPECT_EQ(window_->ActiveTab(), CMainDlg::kSourcesTab);
        EXPECT_EQ(Bar().Button(CPnPDlg::kPiP).GetCheck(), 1);
        EXPECT_EQ(Bar().Button(CPnPDlg::kSingle).GetCheck(), 0);
        EXPECT_EQ(CameraListeners(), std::vector<WindowHandle>(2, CameraPane()));
    }
}

TEST_F(PnPBarTest, AfterSingleTheCameraPaneHearsTheOneLayerLeft) {
    StartShell();
    Press(CPnPDlg::kPiP);
    Press(CPnPDlg::kSingle);
    EXPECT_EQ(real_->GetPnPMode(), 0);
    EXPECT_EQ(CameraListeners(), std::vector<WindowHandle>{CameraPane()});
    EXPECT_EQ(Bar().Button(CPnPDlg::kSingle).GetCheck(), 1);
    EXPECT_EQ(Bar().Button(CPnPDlg::kPiP).GetCheck(), 0);
}

TEST_F(PnPBarTest, PauseTwiceRunsAgain) {
    StartShell();
    EXPECT_EQ(Bar().Button(CPnPDlg::kPause).GetCheck(), 1);
    Press(CPnPDlg::kPause);
    EXPECT_TRUE(Processor().IsVideoPaused());
    EXPECT_EQ(Bar().Button(CPnPDlg::kPause).GetCheck(), 0);
    Press(CPnPDlg::kPause);
    EXPECT_FALSE(Processor().IsVideoPaused());
    EXPECT_EQ(Bar().Button(CPnPDlg::kPause).GetCheck(), 1);
}
