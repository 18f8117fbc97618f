// The notification area of a real X desktop: an XEmbed tray window (trayer) on the test's
// X server, with a session bus that has no StatusNotifierItem watcher, so Qt takes the tray.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/toolkit/WidgetRender.h"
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

TEST(TrayOnX11, TheBalloonShowsTakesAClickAndGoesAway) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    TrayWindow trayer;
    ASSERT_TRUE(trayer.Up());
    std::vector<LParam> notices;
    FunctionMessageTarget owner([&](Message& m) {
        if (m.id == WM_TRAY_NOTIFY) notices.push_back(m.lParam);
        return 0;
    });
    SkinImages::SetImagesFolder(testsupport::BuildDir() + "/data/images/");  // the program's icons
    CTrayIcon tray(owner.handle(), std::make_unique<SystemTrayArea>());
    tray.UpdateTrayIcon(false, 0);
    ASSERT_TRUE(widgetrender::ProcessEventsUntil(IconEmbedded));
    ASSERT_TRUE(tray.ShowBalloon("Please make a snapshot for your background again!", true));
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() != nullptr; }));

    // A real click on the balloon, through the X server.
    const QRect balloon = VisibleBalloon()->frameGeometry();
    const QPoint at = balloon.center();
    ASSERT_EQ(testsupport::RunCommand("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                      " click 1"),
              0);
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return !notices.empty(); }));
    EXPECT_EQ(notices, std::vector<LParam>{NIN_BALLOONUSERCLICK});

    ASSERT_TRUE(tray.ShowBalloon("again", true));
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() != nullptr; }));
    tray.ShowBalloon(QString(), false);
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([] { return VisibleBalloon() == nullptr; }));
    tray.SetTrayIcon(0);
    SkinImages::SetImagesFolder("");
}
