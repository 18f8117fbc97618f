#pragma once
// The main window's icon in the notification area, with its menu and balloon. The main
// window decides what the icon shows and when a balloon may appear; the icon tells the main
// window about the user's actions by sending it WM_TRAY_NOTIFY (lParam: WM_LBUTTONDBLCLK,
// WM_RBUTTONUP, NIN_BALLOONUSERCLICK, NIN_BALLOONTIMEOUT) and the menu's choices as
// WM_COMMAND. GUI thread.
#include <string>

#include "platform/ui/MessageId.h"

// Balloon events of WM_TRAY_NOTIFY.
constexpr MessageId NIN_BALLOONTIMEOUT = 0x0404;
constexpr MessageId NIN_BALLOONUSERCLICK = 0x0405;

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    // Shows the icon resource (111 watched, 113 idle), adding the icon the first time; 0
    // removes the icon.
    virtual void SetIcon(int resource) = 0;
    // Shows a balloon for 10 s; empty texts remove a balloon that is up. Whether it was shown.
    virtual bool ShowBalloon(const std::string& title, const std::string& text) = 0;
    // WM_RBUTTONUP: opens the menu at the pointer (loading it the first time).
    virtual void OpenMenu() = 0;
    // The menu's "Run on startup": writes or removes the autostart entry and moves the check.
    virtual void ToggleRunOnStartup() = 0;
    // Sets the check mark of a menu item by command (no change for an item the menu lacks).
    virtual void SetItemChecked(int command, bool checked) = 0;
    // Whether the desktop has a notification area for the icon now (one may come or go).
    virtual bool IsTrayAvailable() const = 0;
};
