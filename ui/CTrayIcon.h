#pragma once
// The program's notification-area icon (ITrayIcon on the desktop's tray through an
// ITrayArea): the icon by number with the tip "Pelzora Virtual Webcam", the balloon, and the
// menu, made at its first opening and kept for the run.
//
// The user's clicks reach the owner window as WM_TRAY_NOTIFY (wParam 0, lParam
// WM_LBUTTONDBLCLK, WM_RBUTTONUP or NIN_BALLOONUSERCLICK), sent; a chosen menu item as
// WM_COMMAND with its identifier, posted once the menu has closed. The owner decides what
// they do (which icon, whether a balloon may show) and calls back OpenMenu and
// ToggleRunOnStartup.
//
// Every operation: the GUI thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/MessageTarget.h"
#include "ui/ITrayArea.h"
#include "ui/ITrayIcon.h"
#include "ui/TrayMenu.h"

class QPoint;
class QWidget;

class CTrayIcon : public ITrayIcon {
public:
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

    // The menu's pictures by index: 0 "leftBorder", 1 "checked", 2 "checked_over", 3 "exit",
    // 4 "exit_over" (the main window loads them); asked for when the menu is made.
    using MenuImages = std::function<QImage(int index)>;

    // Shows nothing yet. `program` is what the start entry runs; boxes go over `boxOwner`.
    CTrayIcon(WindowHandle owner, std::unique_ptr<ITrayArea> area, MenuImages images, std::string program,
              QWidget* boxOwner);
    ~CTrayIcon() override;

    // A non-zero icon number puts that icon into the area (or changes it); 0 takes it out.
    void SetIcon(int resource) override;
    // The balloon with the title and text for 10 s; empty texts take away one that shows.
    bool ShowBalloon(const std::string& title, const std::string& text) override;
    // Opens the menu at the pointer.
    void OpenMenu() override;
    // "Run on startup": removes the start entry when the item is checked, else writes one
    // running the program with --silent. The check mark follows the entry: when it cannot be
    // written or removed, a box says why and the mark stays as it was.
    void ToggleRunOnStartup() override;
    void SetItemChecked(int command, bool checked) override;
    bool IsTrayAvailable() const override { return area_->IsAvailable(); }

    // The icon shown, 0 when none.
    int IconId() const { return iconId_; }
    // Makes the menu at its first call (with "Run on startup" checked unless the start entry
    // is known to be absent) and opens it at `at` (global coordinates).
    void ShowMenu(const QPoint& at);
    // The menu, null before its first opening.
    TrayMenu* Menu() const { return menu_.get(); }

private:
    void OnAreaEvent(ITrayArea::Event event);
    void CreateMenu();

    WindowHandle owner_;
    std::unique_ptr<ITrayArea> area_;
    MenuImages images_;
    std::string program_;
    QWidget* boxOwner_;
    std::unique_ptr<TrayMenu> menu_;
    int iconId_ = 0;
};
