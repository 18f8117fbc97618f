#pragma once
// The program's notification-area icon: 111 while the main window is visible or a virtual
// camera client is connected, 113 otherwise, with the tip "Pelzora Virtual Webcam"; its
// menu, made at the first right click and kept for the run; and the balloon notice that the
// background needs a new empty-scene snapshot.
//
// The user's clicks reach the owner window as WM_TRAY_NOTIFY (wParam 0, lParam
// WM_LBUTTONDBLCLK, WM_RBUTTONUP or NIN_BALLOONUSERCLICK), sent; a chosen menu item as
// WM_COMMAND with its identifier, posted once the menu has closed. The owner decides what
// they do and calls back ShowMenu and ToggleRunOnStartup.
//
// Every operation: the GUI thread.
#include <memory>
#include <string>

#include "platform/ui/MessageTarget.h"
#include "ui/ITrayArea.h"
#include "ui/TrayMenu.h"

class QPoint;
class QWidget;

constexpr LParam NIN_BALLOONTIMEOUT = 0x404;
constexpr LParam NIN_BALLOONUSERCLICK = 0x405;

class CTrayIcon {
public:
    static constexpr int kIconWatched = 111;
    static constexpr int kIconIdle = 113;
    static constexpr const char* kTip = "Pelzora Virtual Webcam";
    static constexpr int kBalloonMilliseconds = 10000;

    // The menu's commands, in menu order ("separator" items are ordinary items).
    static constexpr int ID_POPUP_VIDEOSOURCES = 0x800B;
    static constexpr int ID_POPUP_BRINGTOFRONT = 0x8007;  // "Options...", the default item
    static constexpr int ID_POPUP_SEPARATOR1 = 0x8017;
    static constexpr int ID_POPUP_RUNONSTARTUP = 0x800A;
    static constexpr int ID_POPUP_SEPARATOR2 = 0x8018;
    static constexpr int ID_POPUP_ABOUT = 0x8009;
    static constexpr int ID_POPUP_EXIT = 0x8008;

    // Loads the menu's pictures ("trayMenu/" in the images folder); shows nothing yet.
    CTrayIcon(WindowHandle owner, std::unique_ptr<ITrayArea> area);
    ~CTrayIcon();

    // A non-zero icon number puts that icon into the area (or changes it); 0 takes it out.
    void SetTrayIcon(int iconId);
    // Icon 111 when a client is connected or the window is visible, else 113.
    void UpdateTrayIcon(bool visible, int clientCount);
    // The icon shown, 0 when none.
    int IconId() const { return iconId_; }
    bool IsAdded() const { return iconId_ != 0; }

    // show: the balloon with `text`, unless a modal window is open (false then); clear:
    // takes a showing balloon away. The area's answer otherwise.
    bool ShowBalloon(const QString& text, bool show);

    // Makes the menu at its first call (with "Run on startup" checked unless the start
    // entry is known to be absent) and opens it at `at` (global coordinates).
    void ShowMenu(const QPoint& at);
    // The menu, null before its first opening.
    TrayMenu* Menu() const { return menu_.get(); }

    // "Run on startup": removes the start entry when the item is checked, else writes one
    // running `program --silent`. The check mark follows the entry: when it cannot be
    // written or removed, a box over `boxOwner` says why and the mark stays as it was.
    void ToggleRunOnStartup(const std::string& program, QWidget* boxOwner);

private:
    void OnAreaEvent(ITrayArea::Event event);
    void CreateMenu();

    WindowHandle owner_;
    std::unique_ptr<ITrayArea> area_;
    TrayMenu::Images images_;
    std::unique_ptr<TrayMenu> menu_;
    int iconId_ = 0;
};
