#pragma once
// The main window ("Pelzora Options"), in its first form: the preview, the model's set-up
// and shut-down, the hand-over of effect packages and the messages the rest of the program
// sends it. The panes, the tree and the tray icon join it later; until then their messages
// are received and logged.
//
// Closing the window (its close box, Escape) only hides it; the program goes on. It ends
// through DestroyWindow (the installer's close message, a termination signal), which saves
// the settings and ends the message loop.
//
// Every operation: the GUI thread.
#include <deque>
#include <memory>
#include <string>

#include "app/IPelzoraModel.h"
#include "app/Messages.h"
#include "ui/ITrayArea.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageMap.h"

class CAboutDlg;
class CTrayIcon;
class CUpdateDlg;
class CVideoRendererWindow;
class QMessageBox;

// What a WM_COPYDATA message carries (as its payload; lParam holds dwData as well).
struct CopyDataBlock {
    uintptr_t dwData = 0;
    std::string data;  // the path, UTF-8
};

class CMainDlg : public Dialog {
public:
    static constexpr const char* kWindowClass = "Pelzora_UI_Class";
    static constexpr int kEffectsTab = 0;
    static constexpr int kSourcesTab = 1;
    // Longest package path taken from a hand-over, in bytes (the system's path limit).
    static constexpr size_t kMaxPackagePath = 4095;

    // Commands of the window's own (the tray menu's are CTrayIcon's).
    static constexpr int ID_APP_ABOUT = 0xE140;
    static constexpr int ID_POPUP_UPDATE = 0x801C;
    static constexpr int ID_CUSTOM_VIDEO_SOURCE_NAME = 0x8026;
    static constexpr const char* kSnapshotBalloon = "Please make a snapshot for your background again!";

    // Builds the object; creates no window contents and calls nothing of the model. The
    // notification area is the desktop's unless another is given (tests).
    explicit CMainDlg(IPelzoraModel* model, std::unique_ptr<ITrayArea> trayArea = nullptr);
    ~CMainDlg() override;

    // Lays the window out and brings the model up with the preview. A failed Init shows
    // "Initialization error" and hides the window; the program goes on. True when the
    // window exists.
    bool Create();
    // Shows the window, raises it and asks for attention (a second start of the program).
    void ShowAndRaise();
    // The end of the run: WM_DESTROY's work (settings saved, preview detached), then the
    // message loop is asked to end with 0. Only the first call acts.
    void DestroyWindow();

    CVideoRendererWindow& Preview() { return *preview_; }
    int ActiveTab() const { return activeTab_; }
    bool IsInitialised() const { return initialised_; }
    // The tray icon the window's state calls for: 111 while someone watches, else 113; 0
    // while there is none (before a successful start-up and after the end).
    int TrayIconResource() const;
    // Null until a successful start-up.
    CTrayIcon* TrayIcon() const { return tray_.get(); }
    CAboutDlg* AboutBox() const { return about_.get(); }
    CUpdateDlg* UpdateBox() const { return update_.get(); }
    // Shows the window (restored when it was minimised) and makes it the active window.
    void BringToFront();
    // Package paths handed over and not yet taken by the add-effect dialog, oldest first.
    std::deque<std::string>& PendingEffectFiles() { return pendingEffectFiles_; }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static const MessageMap<CMainDlg>& Map();

    LResult OnShowWindow(Message& message);
    LResult OnClose(Message& message);
    LResult OnDestroy(Message& message);
    LResult OnCopyData(Message& message);
    LResult OnOpenEffectFile(Message& message);
    LResult OnSourcesChanged(Message& message);
    LResult OnShutdownFromInstaller(Message& message);
    LResult OnTrayNotify(Message& message);
    LResult OnSnapshotNeeded(Message& message);
    LResult OnNewVersionAvailable(Message& message);
    LResult OnCommand(Message& message);
    void OnPopupRunOnStartup();
    void OnCustomVideoSourceName();
    LResult OnNotYetHandled(Message& message);

    void ReportInitError();
    void UpdateTrayIcon();
    void LoadActiveTab();
    void SaveActiveTab();

    IPelzoraModel* model_;
    std::unique_ptr<CVideoRendererWindow> preview_;
    std::unique_ptr<QMessageBox> initErrorBox_;
    std::unique_ptr<ITrayArea> trayArea_;  // until the tray icon takes it
    std::unique_ptr<CTrayIcon> tray_;
    std::unique_ptr<CAboutDlg> about_;
    std::unique_ptr<CUpdateDlg> update_;
    std::deque<std::string> pendingEffectFiles_;
    bool initialised_ = false;
    bool destroyed_ = false;
    int activeTab_ = kEffectsTab;
};
