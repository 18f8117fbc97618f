// The notification area of a real X desktop: an XEmbed tray window (trayer) on the test's
// X server, with a session bus that has no StatusNotifierItem watcher, so Qt takes the tray.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "tests/ui/main/FakeModel.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/CMainDlg.h"
#include "ui/CTrayIcon.h"
#include "ui/SystemTrayArea.h"
#include "ui/toolkit/SkinImages.h"

extern char** environ;

namespace {

// trayer on the display, from the constructor until the destructor.
class TrayWindow {
public:
    TrayWindow() {
        const char* argv[] = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "96",
                              "--heighttype", "pixel", "--height", "32", "--SetDockType", "false", nullptr};
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    }
    ~TrayWindow() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Whether the tray is there for Qt.
    bool Up() const {
        return pid_ > 0 && widgetrender::ProcessEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
    }

private:
    pid_t pid_ = -1;
};

QWidget* VisibleWidgetOfClass(const char* className) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && QLatin1String(widget->metaObject()->className()) == QLatin1String(className))
            return widget;
    return nullptr;
}

// The icon's window once the tray has taken it in (it then lies inside the tray's strip).
bool IconEmbedded() {
    const QWidget* icon = VisibleWidgetOfClass("QSystemTrayIconSys");
    return icon && icon->mapToGlobal(QPoint(0, 0)).y() < 32 && icon->mapToGlobal(QPoint(0, 0)).x() > 0;
}

QWidget* VisibleBalloon() { return VisibleWidgetOfClass("QBalloonTip"); }

}  // namespace

TEST(TrayOnX11, TheSnapshotBalloonShowsTakesAClickToTheWizardAndGoesAway) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    TrayWindow trayer;
    ASSERT_TRUE(trayer.Up());
    SkinImages::SetImagesFolder(testsupport::BuildDir() + "/data/images/");  // the program's icons
    FakeModel model;
    shelltest::RecordingDialogs dialogs;
    CMainDlg window(&model);
    window.UseTrayIcon(std::make_unique<CTrayIcon>(window.handle(), std::make_unique<SystemTrayArea>(),
                                                   [&window](int index) { return window.TrayMenuImage(index); },
                                                   "/usr/bin/pelzora", &window));
    window.SetDialogFactory(&dialogs);
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(widgetrender::ProcessEventsUntil(IconEmbedded));

    window.SendMessage(WM_SNAPSHOT_NEEDED, 1);
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() != nullptr; }));
    // A real click on the balloon, through the X server.
    const QPoint at = VisibleBalloon()->frameGeometry().center();
    ASSERT_EQ(testsupport::RunCommand("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                      " click 1"),
              0);
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return dialogs.wizardRuns == 1; }));
    EXPECT_TRUE(window.isVisible());  // the wizard brings the window up

    window.SendMessage(WM_SNAPSHOT_NEEDED, 1);
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() != nullptr; }));
    window.SendMessage(WM_SNAPSHOT_NEEDED, 0);
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() == nullptr; }));
    EXPECT_EQ(dialogs.wizardRuns, 1);
    SkinImages::SetImagesFolder("");
}

// Closing the window ends the program only while the desktop has no notification area to
// bring it back from; the area is asked at each close, so a tray that came meanwhile counts.
TEST(TrayOnX11, ClosingEndsTheProgramOnlyWithoutATray) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    auto closeWindow = [](std::optional<TrayWindow>& trayer) {
        FakeModel model;
        CMainDlg window(&model);
        window.UseTrayIcon(std::make_unique<CTrayIcon>(window.handle(), std::make_unique<SystemTrayArea>(),
                                                       [&window](int index) { return window.TrayMenuImage(index); },
                                                       "/usr/bin/pelzora", &window));
        EXPECT_TRUE(window.Create());
        window.show();
        if (trayer) {
            EXPECT_TRUE(trayer->Up());
        }
        model.calls.clear();
        window.close();
        widgetrender::ProcessEventsUntil([] { return false; }, 200);
        EXPECT_FALSE(window.isVisible());
        return std::pair(window.IsInitialised(), model.calls);
    };
    std::optional<TrayWindow> trayer;
    auto [running, calls] = closeWindow(trayer);
    EXPECT_FALSE(running);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SavePersistentSettings"), calls.end());
    trayer.emplace();
    std::tie(running, calls) = closeWindow(trayer);
    EXPECT_TRUE(running);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "SavePersistentSettings"), calls.end());
}
