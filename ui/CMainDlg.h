#pragma once
// The main window ("Pelzora Options"): the preview, the tree of sources and effects with its
// two tabs, the panes in their slots, the icon in the notification area, the model's set-up
// and shut-down, the hand-over of effect packages and the messages the rest of the program
// sends it. The tree's selection decides which panes show; the panes act on the program
// through the operations below.
//
// Closing the window (its close box, Escape, Enter, the Close button) only hides it; the
// program goes on. It ends through DestroyWindow (the tray menu's Exit, the installer's close
// message, a termination signal), which saves the settings and ends the message loop. When
// the desktop has no notification area, nothing could bring a hidden window back: closing
// it then ends the program as Exit does.
//
// Every operation: the GUI thread.
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>

#include "app/IPelzoraModel.h"
#include "app/Messages.h"
#include "app/VideoSourceDesc.h"
#include "ui/ITrayIcon.h"
#include "ui/panes/PaneId.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageMap.h"

class CAboutDlg;
class CBaseVideoEffect;
class CCustomButton;
class CCustomTreeCtrl;
class CDialogFactory;
class CDrawEffect;
class CPlayListItemRef;
class CUpdateDlg;
class CVideoLayer;
class CVideoProcessor;
class CVideoRendererWindow;
class Dc;
class IDialogFactory;
class IEffectBrowser;
class ISelectedEffectsList;
class Pane;
class QMessageBox;
class QPushButton;
class QShortcut;
class QUrl;
struct CCustomTreeItem;
struct Rect;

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

    // Commands (WM_COMMAND, the id in wParam).
    static constexpr int kCmdOk = 1;
    static constexpr int kCmdCancel = 2;
    static constexpr int kCmdClose = 1012;
    static constexpr int kCmdHelp = 1017;
    static constexpr int kCmdAddEffect = 1018;
    static constexpr int kCmdTabEffects = 1019;
    static constexpr int kCmdTabSources = 1020;
    static constexpr int kCmdAppAbout = 0xE140;
    static constexpr int kCmdPopupBringToFront = 0x8007;
    static constexpr int kCmdPopupExit = 0x8008;
    static constexpr int kCmdPopupAbout = 0x8009;
    static constexpr int kCmdPopupRunOnStartup = 0x800A;
    static constexpr int kCmdPopupVideoSources = 0x800B;
    static constexpr int kCmdPopupUpdate = 0x801C;
    static constexpr int kCmdHelpKey = 0x8024;
    static constexpr int kCmdCustomVideoSourceName = 0x8026;

    // Source pane choice: which pane the Sources tab shows in the lower slot.
    enum SourcePane {
        kNoSourcePane = 0, kCameraPane, kDesktopPane, kMoviesPane, kBlankPane, kPlayListPane, kStillImagesPane,
        kSnapshotImagesPane
    };
    // Effect pane choice: which panes the Effects tab shows (lower slot, right column).
    enum EffectPane {
        kNoEffectPane = 0, kDateTimePane, kBrowserPane, kTextPane, kDrawingPane, kBackgroundBrowserPane
    };

    // Tree item data of the Sources tab's roots; a camera child is kCameraItem + its index in
    // the model's camera list, an Effects root kCategoryItem + the category's position.
    static constexpr uint32_t kCameraItem = 1000;
    static constexpr uint32_t kCategoryItem = 1000;
    static constexpr uint32_t kDesktopItem = 2000;
    static constexpr uint32_t kMoviesItem = 3000;
    static constexpr uint32_t kStillImagesItem = 4000;
    static constexpr uint32_t kSnapshotsItem = 5000;
    static constexpr uint32_t kBlankItem = 6000;
    static constexpr uint32_t kPlayListItem = 7000;

    static constexpr const char* kOwnCameraName = "Pelzora Video Source";
    static constexpr const char* kTrayTitle = "Pelzora Virtual Webcam";
    static constexpr const char* kSnapshotNotice = "Please make a snapshot for your background again!";

    // One tab's tree: each root's expanded flag, the selected root and child (-1: none).
    struct TreeState {
        std::vector<bool> expanded;
        int root = -1;
        int child = -1;
    };

    // Builds the object; creates no window contents and calls nothing of the model.
    explicit CMainDlg(IPelzoraModel* model);
    ~CMainDlg() override;

    // ---- Seams, before Create ----
    // The dialogs' factory (not owned; null returns to the program's own).
    void SetDialogFactory(IDialogFactory* factory);
    // The notification-area icon; without one the icon's calls are left out.
    void UseTrayIcon(std::unique_ptr<ITrayIcon> tray);
    // Makes the panes in place of the program's own (PaneFactory) wherever it returns one.
    using PaneMaker = std::function<std::unique_ptr<Pane>(PaneId)>;
    void SetPaneMaker(PaneMaker maker) { paneMaker_ = std::move(maker); }

    // Lays the window out and brings the model up with the preview, then the panes, the tray
    // icon and the tree. A failed Init shows "Initialization error" with what failed and
    // hides the window; closing the box ends the run (DestroyWindow, exit code 1). True when
    // the window exists.
    bool Create();
    // Shows the window, raises it and asks for attention (a second start of the program);
    // after a failed Init, raises the error box instead.
    void ShowAndRaise();
    // Shows a hidden or minimised window and makes it the active one.
    void BringToFront();
    // The end of the run: WM_DESTROY's work (settings saved, preview detached), then the
    // message loop is asked to end with 0 (1 after a failed Init). Only the first call acts.
    void DestroyWindow();
    // DestroyWindow for an end nobody watches (SIGTERM, SIGINT): it waits for no person, so
    // saves that fail are logged and kept for the next start's window to tell, not shown. One
    // that comes while the end shows the failed saves' box ends the box at once.
    void EndFromSignal();

    // ---- Operations for the panes and dialogs ----
    // Gives the layer (-1: the active one) the source, with the zoom effect for a camera,
    // marks the source in the Sources tree (selecting it and showing its pane when asked,
    // keeping the tab's expansion and selection; while the Effects tab shows, the Sources tab
    // marks it when it opens) and sends WM_SOURCE_CHANGED to every pane. No layer: nothing at
    // all.
    void ApplyVideoSource(VideoSourceDesc desc, int layerIndex, bool selectInTree);
    // Appends the item to the active layer's playlist and has the playlist pane add its row.
    void AddToPlayList(const CPlayListItemRef& item);
    // Switches to the Effects tab, closes every modal window and opens the add-effect dialog
    // for the path ("" lets the user choose) once the current message is done.
    void OpenEffectFile(const std::string& path);
    // Runs the background snapshot wizard unless a modal window is open; only when it was
    // accepted, adds the effect to the output or takes it out when a snapshot exists. kFail
    // when that failed.
    HResult ShowSnapshotWizard(CBaseVideoEffect* effect);
    // Selects the effect's category and sub-category in the Effects tree and the effect in
    // the browser.
    void ShowEffectInBrowser(CBaseVideoEffect* effect);
    // Rebuilds the Effects tree after the catalogue changed, keeping the selection.
    void RefreshEffectsTree();
    // The browser's label and the selected-effects list follow the effect's new name.
    void OnEffectRenamed(CBaseVideoEffect* effect);
    // Shows and hides the panes by tab and pane choice.
    void UpdatePanes();
    // The help page of the installation folder (ending in "/") as a file address.
    static QUrl HelpPage(const std::string& installFolder);

    // ---- State ----
    IPelzoraModel* Model() const { return model_; }
    CVideoRendererWindow& Preview() { return *preview_; }
    CCustomTreeCtrl& Tree() { return *tree_; }
    CCustomButton& EffectsTabButton() { return *effectsTab_; }
    CCustomButton& SourcesTabButton() { return *sourcesTab_; }
    CCustomButton& AddEffectButton() { return *addEffect_; }
    // The pane of an id; null before Create and after a failed Init.
    Pane* GetPane(PaneId id) const { return panes_[static_cast<size_t>(id)].get(); }
    int ActiveTab() const { return activeTab_; }
    int SourcePaneChoice() const { return sourcePane_; }
    int EffectPaneChoice() const { return effectPane_; }
    const TreeState& GetTreeState(int tab) const { return treeStates_[static_cast<size_t>(tab)]; }
    bool IsInitialised() const { return initialised_; }
    // The tray icon the window's state calls for: 111 while someone watches, else 113.
    int TrayIconResource() const { return trayIcon_; }
    // Package paths the stand-in add-effect dialog was asked for, oldest first.
    std::deque<std::string>& PendingEffectFiles();
    // The new-version and about boxes; null until first shown.
    CUpdateDlg* UpdateBox() const { return updateBox_.get(); }
    CAboutDlg* AboutBox() const { return aboutBox_.get(); }
    // The tray menu's pictures: "leftBorder", "checked", "checked_over", "exit", "exit_over"
    // (read at the first call).
    const QImage& TrayMenuImage(int index) const;

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;
    // Enter hides the window as Close does, except in a text field, which takes it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // An editable text field of this window (line, number, text or editable combo box).
    bool IsTextField(const QWidget* widget) const;
    using HTREEITEM = CCustomTreeItem*;

    static const MessageMap<CMainDlg>& Map();

    // ---- Start-up ----
    void LayOutControls();
    void LoadSkins();
    void CreatePanes();
    void RepairLayers();
    void ReportInitError();
    // A box (not modal) naming the stored playlists the start could not read.
    void ReportUnreadPlayLists();
    // A box (not modal) naming the damaged settings files the start set aside.
    void ReportSetAsideProfiles();
    // A box (not modal) naming the files the last run's end could not save and nobody saw told.
    void ReportLastEndsFailedSaves();

    // ---- Messages ----
    LResult OnShowWindow(Message& message);
    LResult OnClose(Message& message);
    LResult OnDestroy(Message& message);
    LResult OnCommand(Message& message);
    LResult OnCopyData(Message& message);
    LResult OnOpenEffectFile(Message& message);
    LResult OnSourcesChanged(Message& message);
    LResult OnShutdownFromInstaller(Message& message);
    LResult OnTrayNotify(Message& message);
    LResult OnSnapshotNeeded(Message& message);
    LResult OnNewVersionAvailable(Message& message);
    LResult OnActiveLayerChanged(Message& message);
    LResult OnEffectSelected(Message& message);
    LResult OnShowSourcesTab(Message& message);
    LResult OnPreviewMouseMove(Message& message);
    LResult OnPreviewLButtonDown(Message& message);
    LResult OnPreviewLButtonUp(Message& message);

    // ---- Commands ----
    void OnCancel();
    void OnHelp();
    void OnTabEffects();
    void OnTabSources();
    void OnPopupUpdate();
    void OnCustomVideoSourceName();
    void ClickTab(CCustomButton& button, int command);
    void SendCommand(int command);
    void ShowAboutBox();
    void ShowNewVersionBox();
    void CloseBoxes();
    // The failed saves of this end are kept for the next start (KeptFailedSavesPath, beside
    // the log) before anything is shown, then, unless a signal ended the run, shown in a box
    // (60 s at most); only a person's answer to the box takes them back.
    void TellFailedSaves();
    static std::string KeptFailedSavesPath();
    // The box's text: what was not saved, and each file's reason.
    static QString FailedSavesText(const std::vector<FailedSave>& failed, bool lastRun);

    // ---- Tree ----
    void BuildTree();
    HTREEITEM BuildSourcesTree();
    void BuildEffectsTree();
    HTREEITEM InsertRoot(const QString& text, uint32_t data);
    HTREEITEM InsertChild(HTREEITEM root, const QString& text, uint32_t data);
    LResult OnTreeSelChanged();
    LResult OnSourceItemSelected(HTREEITEM item);
    LResult OnEffectItemSelected(HTREEITEM item);
    void MarkCurrentSourceItem(bool select);
    void SelectGuarded(HTREEITEM item);
    void ShowSourcePane(HTREEITEM item);
    void SaveTreeState(int tab);
    void RestoreTreeState(int tab);
    void RestoreTreeState(const TreeState& state);
    void MarkSelectedItemAndParent();

    // ---- Helpers ----
    CVideoProcessor* Processor() const;
    CVideoLayer* ActiveLayer() const;
    IEffectBrowser* Browser() const;
    ISelectedEffectsList* SelectedEffects() const;
    bool IsPaneShown(PaneId id) const;
    void ShowPane(PaneId id, bool show);
    CDrawEffect* FindDrawEffect() const;
    bool ShowBalloon(const std::string& text, bool show);
    void AddTrayIcon();
    void UpdateTrayIcon(bool visible);
    void LoadActiveTab();
    void SaveActiveTab();
    // What the panes keep between runs (the slide-show delay).
    void LoadPaneSettings();
    void SavePaneSettings();
    void PaintBackground(Dc& dc);
    void DrawFrame(Dc& dc, const Rect& rect, bool video);

    IPelzoraModel* model_;
    std::array<QImage, 17> mainImages_;
    mutable std::array<QImage, 5> trayMenuImages_;
    bool skinsLoaded_ = false;
    bool initialised_ = false;
    bool destroyed_ = false;
    bool endFromSignal_ = false;
    bool initFailed_ = false;  // the model did not start: the run ends with 1
    std::optional<QPoint> hiddenAt_;  // where the window was when it was last hidden
    int returnMoves_ = 0;             // shown again: moves elsewhere still taken back
    int sourcePane_ = kNoSourcePane;
    int effectPane_ = kNoEffectPane;
    // Children, owned by Qt through their parent (this window).
    CCustomButton* effectsTab_ = nullptr;
    CCustomButton* sourcesTab_ = nullptr;
    CCustomButton* addEffect_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    CCustomTreeCtrl* tree_ = nullptr;
    QShortcut* helpKey_ = nullptr;
    std::unique_ptr<CVideoRendererWindow> preview_;
    PaneMaker paneMaker_;
    std::array<std::unique_ptr<Pane>, kPaneCount> panes_;
    std::unique_ptr<QMessageBox> initErrorBox_;
    std::unique_ptr<QMessageBox> unreadPlayListsBox_;
    std::unique_ptr<QMessageBox> setAsideProfilesBox_;
    std::unique_ptr<QMessageBox> lastEndsFailedSavesBox_;
    std::unique_ptr<CDialogFactory> ownDialogs_;
    IDialogFactory* dialogs_ = nullptr;
    std::unique_ptr<ITrayIcon> tray_;
    bool balloonShown_ = false;  // a balloon was put up and not yet taken back
    std::unique_ptr<CUpdateDlg> updateBox_;
    std::unique_ptr<CAboutDlg> aboutBox_;
    int activeTab_ = kEffectsTab;
    int trayIcon_ = 113;
    bool trayAdded_ = false;
    bool treeGuard_ = false;
    std::array<TreeState, 2> treeStates_;
};
