#include "ui/panes/CDesktopDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/model/PelzoraModel.h"
#include "pipeline/VideoLayer.h"
#include "tests/ui/main/ShellFixture.h"
#include "tests/ui/panes/RandrMonitors.h"
#include "ui/dialogs/CCaptureAreaDlg.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CModalController.h"

namespace {

constexpr RectLTRB kOneMonitor{0, 0, 1280, 800};
constexpr RectLTRB kTwoMonitors{0, 0, 2560, 800};

struct DesktopPaneTest : shelltest::ShellFixture {
    void TearDown() override {
        CCaptureAreaDlg::SetVirtualScreenQuery(nullptr);
        ShellFixture::TearDown();
    }
    CDesktopDlg& Pane() { return *dynamic_cast<CDesktopDlg*>(window_->GetPane(PaneId::kDesktop)); }
    void Press(int id) { QTest::mouseClick(&Pane().Button(id), Qt::LeftButton); }
    VideoSourceDesc Desktop() {
        VideoSourceDesc desktop;
        ActiveLayer()->GetVideoSourceByType(VideoSourceDesc::kDesktop, desktop);
        return desktop;
    }
    RectLTRB StoredArea() {
        RectLTRB area;
        ActiveLayer()->GetDesktopCaptureRect(area);
        return area;
    }
    // The desktop as the layer's source, around the cursor, with a stored custom area.
    void StartOnDesktop(const RectLTRB& area) {
        StartShell(CMainDlg::kSourcesTab);
        Click("Desktop");
        ASSERT_FALSE(Pane().isHidden());
        Press(CDesktopDlg::kAroundCursor);
        ASSERT_EQ(ActiveSourceType(), VideoSourceDesc::kDesktop);
        ActiveLayer()->SetDesktopCaptureRect(area);
    }
    // Presses "Custom desktop" and runs `drive` on the selector it opens, then ends it.
    void WithSelector(const std::function<void(CCaptureAreaDlg&)>& drive) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* selector = dynamic_cast<CCaptureAreaDlg*>(QApplication::activeModalWidget());
            if (!selector) return CModalController::CloseAllModalWindows();
            ran = true;
            drive(*selector);
            QTest::mouseClick(&selector->OkButton(), Qt::LeftButton);
        });
        Press(CDesktopDlg::kCustomArea);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(CModalController::IsModalWindowOpen());
    }
    // A drag with the left button from a point of the selector's window by (dx, dy).
    static void Drag(CCaptureAreaDlg& selector, QPoint from, QPoint by) {
        auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(local), QPointF(selector.mapToGlobal(local)), Qt::LeftButton, held,
                              Qt::NoModifier);
            QApplication::sendEvent(&selector, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The window moves under the pointer: positions are taken from where it started.
        const QPoint origin = selector.pos();
        for (int step = 1; step <= 4; ++step) {
            const QPoint global = origin + from + by * step / 4;
            QMouseEvent event(QEvent::MouseMove, QPointF(global - selector.pos()), QPointF(global), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&selector, &event);
        }
        const QPoint end = origin + from + by;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(end - selector.pos()), QPointF(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&selector, &release);
    }
    static QPoint TabGrip(CCaptureAreaDlg& selector) { return selector.TabRect().topRight() + QPoint(-10, 10); }
    static QPoint BottomRightCorner(CCaptureAreaDlg& selector) {
        const RectLTRB& area = selector.Area();
        return QPoint(area.right + 2, area.bottom + 2) - selector.pos();
    }
};

}  // namespace

TEST_F(DesktopPaneTest, TheRefreshSliderMapsPositionsToIntervalsBothWays) {
    StartOnDesktop({100, 100, 420, 340});
    struct Case {
        int position, milliseconds;
    };
    for (const Case& c : {Case{0, 20}, Case{100, 1000}, Case{50, 510}, Case{1, 29}}) {
        SCOPED_TRACE(c.position);
        Pane().RefreshSlider().setValue(c.position);
        EXPECT_EQ(Desktop().refreshInterval, c.milliseconds);
    }
    ActiveLayer()->SetDesktopUpdateInterval(40);
    Pane().UpdateControls();
    EXPECT_EQ(Pane().RefreshSlider().value(), 2);
}

TEST_F(DesktopPaneTest, TheModeButtonsCheckTheLayersModeOnly) {
    StartOnDesktop({100, 100, 420, 340});
    Press(CDesktopDlg::kEntireDesktop);
    EXPECT_EQ(Desktop().captureMode, VideoSourceDesc::kEntireDesktop);
    const std::pair<int, int> checks[] = {{CDesktopDlg::kEntireDesktop, 1}, {CDesktopDlg::kAroundCursor, 0},
                                          {CDesktopDlg::kCustomArea, 0}};
    for (const auto& [id, check] : checks) EXPECT_EQ(Pane().Button(id).GetCheck(), check) << id;
    Click("Blank image");
    Pane().UpdateControls();
    for (const auto& [id, check] : checks) EXPECT_EQ(Pane().Button(id).GetCheck(), 0) << id;
}

TEST_F(DesktopPaneTest, TheSelectorSnapsToTheLeftEdgeAndStopsAtTheMinimumSize) {
    CCaptureAreaDlg::SetVirtualScreenQuery([] { return kOneMonitor; });
    StartOnDesktop({200, 200, 520, 440});
    WithSelector([&](CCaptureAreaDlg& selector) {
        EXPECT_EQ(selector.Area(), (RectLTRB{200, 200, 520, 440}));
        Drag(selector, TabGrip(selector), QPoint(-196, 0));  // left edge at 4
        EXPECT_EQ(selector.Area(), (RectLTRB{0, 200, 320, 440}));
        EXPECT_EQ(StoredArea(), selector.Area());
        Drag(selector, TabGrip(selector), QPoint(100, 0));  // away from the edge: no snap
        EXPECT_EQ(selector.Area(), (RectLTRB{100, 200, 420, 440}));
        Drag(selector, BottomRightCorner(selector), QPoint(-300, -300));
        EXPECT_EQ(selector.Area(), (RectLTRB{100, 200, 260, 320}));
        EXPECT_EQ(StoredArea(), selector.Area());
        // The inside is not part of the window, so a grab of the area shows the screen.
        const QPoint inside = QPoint(150, 250) - selector.pos();
        EXPECT_FALSE(selector.mask().contains(inside));
        EXPECT_TRUE(selector.mask().contains(TabGrip(selector)));
    });
    EXPECT_EQ(Desktop().captureMode, VideoSourceDesc::kCustomArea);
    EXPECT_EQ(Pane().Button(CDesktopDlg::kCustomArea).GetCheck(), 1);
    // Chosen again, the selector opens over the area it left.
    WithSelector([&](CCaptureAreaDlg& selector) { EXPECT_EQ(selector.Area(), (RectLTRB{100, 200, 260, 320})); });
}

TEST_F(DesktopPaneTest, WithTwoMonitorsTheSelectorReachesBothAndTheFarEdge) {
    CCaptureAreaDlg::SetVirtualScreenQuery([] { return kTwoMonitors; });
    StartOnDesktop({1000, 300, 1320, 540});
    WithSelector([&](CCaptureAreaDlg& selector) {
        Drag(selector, TabGrip(selector), QPoint(500, 0));  // across onto the second monitor
        EXPECT_EQ(selector.Area(), (RectLTRB{1500, 300, 1820, 540}));
        Drag(selector, TabGrip(selector), QPoint(737, 0));  // right edge at 2557
        EXPECT_EQ(selector.Area(), (RectLTRB{2240, 300, 2560, 540}));
        // The second monitor goes: the area is kept inside what is left.
        CCaptureAreaDlg::SetVirtualScreenQuery([] { return kOneMonitor; });
        selector.OnDisplayChange();
        EXPECT_EQ(selector.Area(), (RectLTRB{960, 300, 1280, 540}));
        EXPECT_EQ(StoredArea(), selector.Area());
    });
}

// Two monitors set on the running X server through RandR, as the desktop grabber lists them.
TEST_F(DesktopPaneTest, TheVirtualScreenIsTheMonitorsRandRReports) {
    RandrMonitors monitors({{0, 0, 640, 400}, {640, 0, 1280, 400}});
    ASSERT_TRUE(monitors.ok());
    const std::string reported = monitors.Reported();
    std::printf("RandR reports: %s\n", reported.c_str());
    StartOnDesktop({700, 100, 1020, 340});
    WithSelector([&](CCaptureAreaDlg& selector) {
        EXPECT_EQ(selector.VirtualScreen(), (RectLTRB{0, 0, 1280, 400})) << reported;
        Drag(selector, TabGrip(selector), QPoint(0, 58));  // bottom edge at 398
        EXPECT_EQ(selector.Area(), (RectLTRB{700, 160, 1020, 400}));
    });
}
