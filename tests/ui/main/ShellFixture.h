#pragma once
// The main window on the real model, for the shell's and the panes' tests: fresh settings
// folders, its own frame channel, test-pattern cameras ("Test Cam" colour bars, "Cam B" a
// ball), and recording stand-ins for the tray icon, the dialogs and any pane a test asks for.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/IPelzoraModel.h"
#include "tests/common/TestSupport.h"
#include "ui/CMainDlg.h"
#include "ui/ITrayIcon.h"
#include "ui/dialogs/IDialogFactory.h"
#include "ui/panes/IEffectBrowser.h"
#include "ui/panes/IPlayListRows.h"
#include "ui/panes/ISelectedEffectsList.h"
#include "ui/panes/Pane.h"

class CPelzoraModel;
class CSnapshotDlg;
class CVideoLayer;

namespace shelltest {

// The real model, passed through; the camera list can show the program's own virtual camera
// first, as a system with that camera installed would list it.
class StubbedModel : public IPelzoraModel {
public:
    explicit StubbedModel(CPelzoraModel& real) : real_(real) {}
    bool listOwnCamera = false;
    // When set, what GetFailedSaves answers in place of the real model's saves.
    std::optional<std::vector<FailedSave>> failedSaves;

    HResult Init(IPreviewWindow* preview, WindowHandle mainWindow) override;
    HResult Destroy() override;
    HResult SavePersistentSettings() override;
    std::vector<FailedSave> GetFailedSaves() const override;
    std::vector<std::string> GetUnreadPlayLists() override;
    void SetPreviewWindow(IPreviewWindow* preview) override;
    HResult NotifyWindowVisible(bool visible) override;
    HResult UpdateCamerasList() override;
    int GetClientCount() const override;
    CXmlProfile* GetProfile() override;
    std::string GetSettingsFolder() const override;
    void RemoveOutputEffectOfCategory(const std::string& category) override;
    void DrawPreviewOverlay(FrameView& preview) override;
    void OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) override;
    CVideoProcessor* GetVideoProcessor() override;
    CUpdateChecker* GetUpdateChecker() override;
    WindowHandle GetMainWindow() override;
    HResult GetCameraName(int index, std::string& name) const override;
    HResult ShowCameraProperties(const std::string& cameraName, WindowHandle parent) override;
    HResult GetCustomVideoSrc(std::string& name, int& enabled) const override;
    HResult ChooseVideoSrcName(WindowHandle parent, const std::string& newName, int newEnabled) override;
    int GetPnPMode() const override;
    void SetPnPMode(int mode) override;
    void GetForcedFrameSize(int& width, int& height) override;
    void SetForcedFrameSize(int width, int height) override;
    int IsRecordingEnabled() const override;
    HResult EnableRecording(int enable, const std::string& fileName) override;

private:
    CPelzoraModel& real_;
};

class RecordingTray : public ITrayIcon {
public:
    std::vector<int> icons;
    std::vector<std::string> balloons;  // "title|text"
    int menuOpened = 0;
    int runOnStartupToggles = 0;
    bool trayAvailable = true;

    void SetIcon(int resource) override { icons.push_back(resource); }
    bool ShowBalloon(const std::string& title, const std::string& text) override {
        balloons.push_back(title + "|" + text);
        return true;
    }
    void OpenMenu() override { ++menuOpened; }
    void ToggleRunOnStartup() override { ++runOnStartupToggles; }
    void SetItemChecked(int, bool) override {}
    bool IsTrayAvailable() const override { return trayAvailable; }
};

// The snapshot wizard is the real one, left as the test says (Cancel unless told); the other
// dialogs are recorded only.
class RecordingDialogs : public IDialogFactory {
public:
    std::vector<std::string> addEffectPaths;
    int wizardRuns = 0;
    int nameDialogRuns = 0;
    std::function<void(CSnapshotDlg&)> leaveWizard;
    int wizardResult = -1;  // the last run's end code

    int RunAddEffectDialog(CMainDlg&, const std::string& path) override {
        addEffectPaths.push_back(path);
        return 2;
    }
    int RunSnapshotWizard(CMainDlg& mainDlg) override;
    int RunNameSelectionDialog(CMainDlg&) override {
        ++nameDialogRuns;
        return 2;
    }
};

// A pane that records what the main window asks of it and the messages it gets.
class RecordingPane : public Pane, public IEffectBrowser, public ISelectedEffectsList, public IPlayListRows {
public:
    explicit RecordingPane(PaneId id) : id_(id) {}
    PaneId Id() const { return id_; }

    std::vector<std::string> calls;
    std::map<MessageId, int> messages;
    std::vector<CBaseVideoEffect*> listed;

    int Count(const std::string& call) const;

    void UpdateControls() override { calls.push_back("UpdateControls"); }
    void OnEffectSelected(CBaseVideoEffect*) override { calls.push_back("OnEffectSelected"); }
    void SetEffects(const std::vector<CBaseVideoEffect*>& effects, const std::string& category,
                    const std::string& subCategory) override {
        listed = effects;
        calls.push_back("SetEffects(" + category + "/" + subCategory + ")");
    }
    void Clear() override {
        listed.clear();
        calls.push_back("Clear");
    }
    void OnEffectSelectionChanged(CBaseVideoEffect*) override { calls.push_back("OnEffectSelectionChanged"); }
    void ShowEffect(CBaseVideoEffect*) override { calls.push_back("ShowEffect"); }
    void UpdateEffectName(CBaseVideoEffect*) override { calls.push_back("UpdateEffectName"); }
    void UpdateList() override { calls.push_back("UpdateList"); }
    void OnEffectRenamed(CBaseVideoEffect*) override { calls.push_back("OnEffectRenamed"); }
    void AddItemRow(const CPlayListItemRef&) override { calls.push_back("AddItemRow"); }

protected:
    bool ProcessWindowMessage(Message& message, LResult&) override {
        ++messages[message.id];
        return false;
    }

private:
    PaneId id_;
};

// Takes the addresses QDesktopServices is asked to open (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

class ShellFixture : public testing::Test {
protected:
    static constexpr const char* kCameras = "Test Cam=smpte;Cam B=ball";

    void SetUp() override;
    void TearDown() override;

    // Creates the window (hidden), then clicks the tab unless it is the Effects tab. Panes of the ids given are
    // recording panes, the others the program's own.
    void StartShell(int activeTab = CMainDlg::kEffectsTab, std::vector<PaneId> recorded = {});
    void StopShell();
    // A click on a tab button: the check toggles, then the command.
    void ClickTab(int tab);

    RecordingPane* Recorded(PaneId id) const;
    CVideoLayer* ActiveLayer() const;
    // The tree's root or child item by text (children searched under every root).
    CCustomTreeItem* Item(const std::string& text) const;
    // Selects the item as a click does.
    void Click(const std::string& text);
    std::string SelectedText() const;
    int ActiveSourceType() const;
    void ProcessEvents();

    testsupport::TempFolder dataHome_;
    testsupport::TempFolder configHome_;
    std::optional<testsupport::ScopedEnv> dataEnv_;
    std::optional<testsupport::ScopedEnv> configEnv_;
    std::string channel_;
    std::string cameras_ = kCameras;
    std::unique_ptr<CPelzoraModel> real_;
    std::unique_ptr<StubbedModel> model_;
    RecordingTray* tray_ = nullptr;
    RecordingDialogs dialogs_;
    std::unique_ptr<CMainDlg> window_;
};

}  // namespace shelltest
