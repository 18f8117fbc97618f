#include "ui/panes/CCameraDlg.h"

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include "effects/ZoomEffect.h"
#include "app/model/PelzoraModel.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "tests/ui/panes/ModalWatch.h"
#include "ui/panes/CPnPDlg.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/Dialog.h"

namespace {

struct CameraPaneTest : shelltest::ShellFixture {
    void SetUp() override {
        ShellFixture::SetUp();
        cameras_ = "Test Cam=smpte;Cam B=ball;Dead=fail";
    }
    CCameraDlg& Pane() { return *dynamic_cast<CCameraDlg*>(window_->GetPane(PaneId::kCamera)); }
    CPnPDlg& Bar() { return *dynamic_cast<CPnPDlg*>(window_->GetPane(PaneId::kPnP)); }
    CVideoLayer* Layer(int index) { return real_->GetVideoProcessor()->GetLayer(index); }
    CZoomEffect& Zoom(int layer) { return *Layer(layer)->GetZoomEffect(); }
    void Press(int id) { QTest::mouseClick(&Pane().Button(id), Qt::LeftButton); }
    int SourceType(int layer) {
        VideoSourceDesc source;
        Layer(layer)->GetVideoSource(source);
        return source.type;
    }
    // Starts on the Sources tab with the first test camera on layer 0.
    void StartOnCamera() {
        StartShell(CMainDlg::kSourcesTab);
        window_->show();  // a shown window keeps the cameras running
        Click("Test Cam");
        ASSERT_EQ(ActiveSourceType(), VideoSourceDesc::kCamera);
        ASSERT_FALSE(Pane().isHidden());
    }
    void PressPiP() { QTest::mouseClick(&Bar().Button(CPnPDlg::kPiP), Qt::LeftButton); }
    static std::pair<float, float> Center(CZoomEffect& zoom) {
        float x = 0, y = 0;
        zoom.GetCenter(&x, &y);
        return {x, y};
    }
};

}  // namespace

TEST_F(CameraPaneTest, ZoomStepsStopAtTheRangeAndTheSliderFollows) {
    StartOnCamera();
    struct Case {
        float before;
        int button;
        float after;
    };
    const Case cases[] = {{190, CCameraDlg::kZoomIn, 200}, {200, CCameraDlg::kZoomIn, 200},
                          {110, CCameraDlg::kZoomOut, 100}, {150, CCameraDlg::kZoomOut, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " button " + std::to_string(c.button));
        Zoom(0).SetZoom(c.before);
        Press(c.button);
        EXPECT_EQ(Zoom(0).GetZoom(), c.after);
        EXPECT_EQ(Pane().ZoomSlider().value(), static_cast<int>(c.after));
    }
    // The slider sets the zoom; a zoom set elsewhere shows truncated, and showing it does
    // not change it.
    Pane().ZoomSlider().setValue(170);
    EXPECT_EQ(Zoom(0).GetZoom(), 170.0f);
    Zoom(0).SetZoom(150.7f);
    Pane().UpdateZoomSlider();
    EXPECT_EQ(Pane().ZoomSlider().value(), 150);
    EXPECT_EQ(Zoom(0).GetZoom(), 150.7f);
}

TEST_F(CameraPaneTest, ResetAndPanningStayInsideTheFrame) {
    StartOnCamera();
    Zoom(0).SetZoom(200);  // the window is half the frame: its centre stays within 0.25 .. 0.75
    for (int press = 0; press < 4; ++press) Press(CCameraDlg::kLeft);
    EXPECT_FLOAT_EQ(Center(Zoom(0)).first, 0.25f);
    Press(CCameraDlg::kLeft);
    EXPECT_FLOAT_EQ(Center(Zoom(0)).first, 0.25f);
    Press(CCameraDlg::kUp);
    EXPECT_FLOAT_EQ(Center(Zoom(0)).second, 0.6f);
    Press(CCameraDlg::kCenter);
    EXPECT_EQ(Center(Zoom(0)), std::make_pair(0.5f, 0.5f));
    Press(CCameraDlg::kDown);
    Press(CCameraDlg::kRight);
    Press(CCameraDlg::kReset);
    EXPECT_EQ(Zoom(0).GetZoom(), 100.0f);
    EXPECT_EQ(Center(Zoom(0)), std::make_pair(0.5f, 0.5f));
    EXPECT_EQ(Pane().ZoomSlider().value(), 100);
}

TEST_F(CameraPaneTest, TheControlsFollowTheActiveLayer) {
    StartOnCamera();
    PressPiP();
    CVideoProcessor* processor = real_->GetVideoProcessor();
    ASSERT_EQ(processor->GetActiveLayerIndex(), 1);
    Zoom(0).SetZoom(180);
    Zoom(1).SetZoom(120);
    const auto otherCenter = Center(Zoom(1));
    processor->SetActiveLayer(0);
    EXPECT_EQ(Pane().ZoomSlider().value(), 180);
    Press(CCameraDlg::kRight);
    EXPECT_FLOAT_EQ(Center(Zoom(0)).first, 0.6f);
    EXPECT_EQ(Center(Zoom(1)), otherCenter);
    processor->SetActiveLayer(1);
    EXPECT_EQ(Pane().ZoomSlider().value(), 120);
}

TEST_F(CameraPaneTest, AFailingCameraFallsItsLayerBackToItsColourAfterTheActivation) {
    StartOnCamera();
    PressPiP();
    ProcessEvents();
    panetest::ModalWatch watch;
    Click("Dead");
    // Reported from inside the activation, which has returned by now: nothing is done there.
    const int sourceAfterActivation = SourceType(1);
    EXPECT_NE(sourceAfterActivation, VideoSourceDesc::kBlank);
    EXPECT_TRUE(watch.seen.empty());
    ClickTab(CMainDlg::kEffectsTab);
    ASSERT_TRUE(testsupport::WaitUntil([&] { ProcessEvents(); return SourceType(1) == VideoSourceDesc::kBlank; },
                                       std::chrono::seconds(5)));
    ProcessEvents();
    EXPECT_EQ(SourceType(0), VideoSourceDesc::kCamera);
    EXPECT_EQ(window_->ActiveTab(), CMainDlg::kSourcesTab);
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "Pelzora Virtual Webcam");
}

TEST_F(CameraPaneTest, WithAModalWindowOpenTheFallBackHappensWithoutABox) {
    StartOnCamera();
    Dialog other;
    std::unique_ptr<panetest::ModalWatch> watch;
    QTimer::singleShot(0, [&] {
        watch = std::make_unique<panetest::ModalWatch>(&other);
        Click("Dead");
        testsupport::WaitUntil([&] { QApplication::processEvents(); return SourceType(0) == VideoSourceDesc::kBlank; },
                               std::chrono::seconds(5));
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        other.EndDialog(0);
    });
    CModalController::DoModal(other, window_.get());
    EXPECT_EQ(SourceType(0), VideoSourceDesc::kBlank);
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->seen.empty());
}

TEST_F(CameraPaneTest, PropertiesOfACameraWithoutADeviceNodeShowTheErrorBox) {
    StartOnCamera();
    panetest::ModalWatch watch;
    QTimer::singleShot(0, [&] { Press(CCameraDlg::kProperties); });
    testsupport::WaitUntil([&] { ProcessEvents(); return !watch.seen.empty(); }, std::chrono::seconds(5));
    ASSERT_EQ(watch.seen.size(), 1u);
    EXPECT_EQ(watch.seen[0].title, "Error");
    EXPECT_EQ(watch.seen[0].text, CCameraDlg::kPropertiesError);
}
