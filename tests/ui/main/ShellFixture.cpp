#include "tests/ui/main/ShellFixture.h"

#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "app/model/PelzoraModel.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/TestCameraSource.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "ui/dialogs/CSnapshotDlg.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTreeCtrl.h"

namespace shelltest {

int RecordingDialogs::RunSnapshotWizard(CMainDlg& mainDlg) {
    ++wizardRuns;
    IPelzoraModel* model = mainDlg.Model();
    CSnapshotDlg wizard(model ? model->GetVideoProcessor() : nullptr, &mainDlg);
    wizard.UseManualTicks();
    QTimer::singleShot(0, &wizard, [&] {
        if (leaveWizard) leaveWizard(wizard);
        else wizard.CancelButton().click();
    });
    wizardResult = CModalController::DoModal(wizard, &mainDlg);
    return wizardResult;
}

HResult StubbedModel::Init(IPreviewWindow* preview, WindowHandle mainWindow) { return real_.Init(preview, mainWindow); }
HResult StubbedModel::Destroy() { return real_.Destroy(); }
HResult StubbedModel::SavePersistentSettings() { return real_.SavePersistentSettings(); }
std::vector<std::string> StubbedModel::GetUnreadPlayLists() { return real_.GetUnreadPlayLists(); }

std::vector<FailedSave> StubbedModel::GetFailedSaves() const {
    return failedSaves ? *failedSaves : real_.GetFailedSaves();
}
void StubbedModel::SetPreviewWindow(IPreviewWindow* preview) { real_.SetPreviewWindow(preview); }
HResult StubbedModel::NotifyWindowVisible(bool visible) { return real_.NotifyWindowVisible(visible); }
HResult StubbedModel::UpdateCamerasList() { return real_.UpdateCamerasList(); }
int StubbedModel::GetClientCount() const { return real_.GetClientCount(); }
CXmlProfile* StubbedModel::GetProfile() { return real_.GetProfile(); }
std::string StubbedModel::GetSettingsFolder() const { return std::as_const(real_).GetSettingsFolder(); }
void StubbedModel::RemoveOutputEffectOfCategory(const std::string& category) {
    real_.RemoveOutputEffectOfCategory(category);
}
void StubbedModel::DrawPreviewOverlay(FrameView& preview) { real_.DrawPreviewOverlay(preview); }
void StubbedModel::OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) {
    real_.OnPreviewMouseMessage(preview, message, x, y, keys);
}
CVideoProcessor* StubbedModel::GetVideoProcessor() { return real_.GetVideoProcessor(); }
CUpdateChecker* StubbedModel::GetUpdateChecker() { return real_.GetUpdateChecker(); }
WindowHandle StubbedModel::GetMainWindow() { return real_.GetMainWindow(); }
HResult StubbedModel::GetCameraName(int index, std::string& name) const {
    if (!listOwnCamera) return real_.GetCameraName(index, name);
    if (index == 0) {
        name = CMainDlg::kOwnCameraName;
        return kOk;
    }
    return real_.GetCameraName(index - 1, name);
}
HResult StubbedModel::ShowCameraProperties(const std::string& cameraName, WindowHandle parent) {
    return real_.ShowCameraProperties(cameraName, parent);
}
HResult StubbedModel::GetCustomVideoSrc(std::string& name, int& enabled) const {
    return real_.GetCustomVideoSrc(name, enabled);
}
HResult StubbedModel::ChooseVideoSrcName(WindowHandle parent, const std::string& newName, int newEnabled) {
    return real_.ChooseVideoSrcName(parent, newName, newEnabled);
}
int StubbedModel::GetPnPMode() const { return real_.GetPnPMode(); }
void StubbedModel::SetPnPMode(int mode) { real_.SetPnPMode(mode); }
void StubbedModel::GetForcedFrameSize(int& width, int& height) { real_.GetForcedFrameSize(width, height); }
void StubbedModel::SetForcedFrameSize(int width, int height) { real_.SetForcedFrameSize(width, height); }
int StubbedModel::IsRecordingEnabled() const { return real_.IsRecordingEnabled(); }
HResult StubbedModel::EnableRecording(int enable, const std::string& fileName) {
    return real_.EnableRecording(enable, fileName);
}

int RecordingPane::Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void ShellFixture::SetUp() {
    dataEnv_.emplace("XDG_DATA_HOME", dataHome_.path());
    configEnv_.emplace("XDG_CONFIG_HOME", configHome_.path());
    static int counter = 0;
    channel_ = "PelzoraShellTest." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

void ShellFixture::TearDown() {
    StopShell();
    CFileMapping::RemoveObjects(channel_);
    CGraphMgr::SetVideoDeviceSource(nullptr);
}

void ShellFixture::StartShell(int activeTab, std::vector<PaneId> recorded) {
    CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>(cameras_));
    real_ = std::make_unique<CPelzoraModel>();
    real_->SetFileMappingName(channel_);
    model_ = std::make_unique<StubbedModel>(*real_);
    model_->listOwnCamera = true;
    window_ = std::make_unique<CMainDlg>(model_.get());
    auto tray = std::make_unique<RecordingTray>();
    tray_ = tray.get();
    window_->UseTrayIcon(std::move(tray));
    window_->SetDialogFactory(&dialogs_);
    window_->SetPaneMaker([recorded](PaneId id) -> std::unique_ptr<Pane> {
        if (std::find(recorded.begin(), recorded.end(), id) == recorded.end()) return nullptr;
        return std::make_unique<RecordingPane>(id);
    });
    ASSERT_TRUE(window_->Create());
    ASSERT_TRUE(window_->IsInitialised());
    if (activeTab == CMainDlg::kSourcesTab) ClickTab(CMainDlg::kSourcesTab);
}

void ShellFixture::ClickTab(int tab) {
    CCustomButton& button = tab == CMainDlg::kSourcesTab ? window_->SourcesTabButton() : window_->EffectsTabButton();
    button.SetCheck(button.GetCheck() ? 0 : 1);
    window_->SendMessage(WM_COMMAND, tab == CMainDlg::kSourcesTab ? CMainDlg::kCmdTabSources : CMainDlg::kCmdTabEffects);
}

void ShellFixture::StopShell() {
    if (!window_) return;
    window_->DestroyWindow();
    // The shut-down asks the application's loop to end; a run of it takes that request, so
    // that later loops (modal windows) run.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    guard.start(2000);
    QCoreApplication::exec();
    window_.reset();
    real_->Destroy();
    model_.reset();
    real_.reset();
}

RecordingPane* ShellFixture::Recorded(PaneId id) const { return dynamic_cast<RecordingPane*>(window_->GetPane(id)); }

CVideoLayer* ShellFixture::ActiveLayer() const {
    CVideoProcessor* processor = real_->GetVideoProcessor();
    return processor->GetLayer(processor->GetActiveLayerIndex());
}

CCustomTreeItem* ShellFixture::Item(const std::string& text) const {
    CCustomTreeCtrl& tree = window_->Tree();
    const QString wanted = QString::fromStdString(text);
    for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
        if (tree.GetItemText(root) == wanted) return root;
        for (HTREEITEM child = tree.GetChildItem(root); child; child = tree.GetNextSiblingItem(child))
            if (tree.GetItemText(child) == wanted) return child;
    }
    return nullptr;
}

void ShellFixture::Click(const std::string& text) {
    CCustomTreeItem* item = Item(text);
    ASSERT_NE(item, nullptr) << text;
    window_->Tree().SelectItem(item);
}

std::string ShellFixture::SelectedText() const {
    CCustomTreeCtrl& tree = window_->Tree();
    return tree.GetSelectedItem() ? tree.GetItemText(tree.GetSelectedItem()).toStdString() : std::string();
}

int ShellFixture::ActiveSourceType() const {
    VideoSourceDesc source;
    ActiveLayer()->GetVideoSource(source);
    return source.type;
}

void ShellFixture::ProcessEvents() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace shelltest
