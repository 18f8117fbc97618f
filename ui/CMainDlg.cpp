#include "ui/CMainDlg.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QShowEvent>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/UpdateChecker.h"
#include "app/XmlProfile.h"
#include "ui/CTrayIcon.h"
#include "ui/CVideoRendererWindow.h"
#include "ui/SystemTrayArea.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/CNameSelectionDlg.h"
#include "ui/dialogs/CUpdateDlg.h"
#include "ui/toolkit/CModalController.h"

namespace {

constexpr int kClientWidth = 712;
constexpr int kClientHeight = 557;

}  // namespace

CMainDlg::CMainDlg(IPelzoraModel* model, std::unique_ptr<ITrayArea> trayArea)
    : model_(model), trayArea_(std::move(trayArea)) {}

CMainDlg::~CMainDlg() = default;

const MessageMap<CMainDlg>& CMainDlg::Map() {
    static const MessageMap<CMainDlg> map = [] {
        MessageMap<CMainDlg> m;
        m.On(WM_SHOWWINDOW, &CMainDlg::OnShowWindow)
            .On(WM_CLOSE, &CMainDlg::OnClose)
            .On(WM_DESTROY, &CMainDlg::OnDestroy)
            .On(WM_COPYDATA, &CMainDlg::OnCopyData)
            .On(WM_OPEN_EFFECT_FILE, &CMainDlg::OnOpenEffectFile)
            .On(WM_SOURCES_CHANGED, &CMainDlg::OnSourcesChanged)
            .On(WM_SHUTDOWN_FROM_INSTALLER, &CMainDlg::OnShutdownFromInstaller)
            .On(WM_TRAY_NOTIFY, &CMainDlg::OnTrayNotify)
            .On(WM_SNAPSHOT_NEEDED, &CMainDlg::OnSnapshotNeeded)
            .On(WM_NEW_VERSION_AVAILABLE, &CMainDlg::OnNewVersionAvailable)
            .On(WM_COMMAND, &CMainDlg::OnCommand);
        for (MessageId id : {WM_ACTIVE_LAYER_CHANGED, WM_EFFECT_SELECTED, WM_SHOW_SOURCES_TAB, WM_PREVIEW_MOUSEMOVE,
                             WM_PREVIEW_LBUTTONDOWN, WM_PREVIEW_LBUTTONUP})
            m.On(id, &CMainDlg::OnNotYetHandled);
        return m;
    }();
    return map;
}

bool CMainDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

bool CMainDlg::Create() {
    setObjectName(kWindowClass);
    setWindowTitle("Pelzora Options");
    setFixedSize(kClientWidth, kClientHeight);
    preview_ = std::make_unique<CVideoRendererWindow>(this);
    preview_->setGeometry(195, 50, 320, 240);
    preview_->SetModel(model_);
    preview_->SetNotifyWindow(handle());
    if (!model_ || model_->Init(preview_.get(), handle()) != kOk) {
        ReportInitError();
        return true;
    }
    LoadActiveTab();
    update_ = std::make_unique<CUpdateDlg>(model_->GetUpdateChecker());
    update_->Create();
    about_ = std::make_unique<CAboutDlg>();
    about_->Create();
    if (!trayArea_) trayArea_ = std::make_unique<SystemTrayArea>();
    tray_ = std::make_unique<CTrayIcon>(handle(), std::move(trayArea_));
    tray_->SetTrayIcon(CTrayIcon::kIconIdle);
    initialised_ = true;
    return true;
}

void CMainDlg::ReportInitError() {
    g_LogFile.PrintLevel(0, "The application model could not be initialised.\n");
    // Not run modally here: the start-up goes on into the message loop, as it would after
    // the box was closed, and the box stays until the user closes it.
    initErrorBox_ = std::make_unique<QMessageBox>(QMessageBox::Critical, "Pelzora", "Initialization error");
    initErrorBox_->setModal(false);
    initErrorBox_->show();
    PostMessage(WM_CLOSE);
}

void CMainDlg::ShowAndRaise() {
    show();
    raise();
    activateWindow();
    QApplication::alert(this, 1000);
}

void CMainDlg::DestroyWindow() {
    if (destroyed_) return;
    destroyed_ = true;
    SendMessage(WM_DESTROY);
    hide();
}

void CMainDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    if (!event->spontaneous()) SendMessage(WM_SHOWWINDOW, 1);
}

void CMainDlg::hideEvent(QHideEvent* event) {
    Dialog::hideEvent(event);
    if (!event->spontaneous()) SendMessage(WM_SHOWWINDOW, 0);
}

LResult CMainDlg::OnShowWindow(Message& message) {
    if (model_ && !destroyed_) model_->NotifyWindowVisible(message.wParam != 0);
    UpdateTrayIcon();
    return 0;
}

LResult CMainDlg::OnClose(Message&) {
    hide();
    return 0;
}

LResult CMainDlg::OnDestroy(Message&) {
    CTraceScope trace(0, std::string("CMainDlg::OnDestroy"));
    initialised_ = false;
    if (!model_) return 0;
    model_->RemoveOutputEffectOfCategory("Backgrounds");
    SaveActiveTab();
    model_->SavePersistentSettings();
    if (tray_) tray_->SetTrayIcon(0);
    model_->SetPreviewWindow(nullptr);
    preview_->close();
    for (Dialog* box : {static_cast<Dialog*>(update_.get()), static_cast<Dialog*>(about_.get())})
        if (box) box->SendMessage(WM_CLOSE);
    // Posted, so that the loop ends after this message, also when it has not started yet.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return 0;
}

LResult CMainDlg::OnCopyData(Message& message) {
    const auto* block = std::any_cast<CopyDataBlock>(&message.payload);
    if (!block || block->dwData != COPYDATA_OPEN_EFFECT) return 1;
    if (block->data.size() > kMaxPackagePath || block->data.find('\0') != std::string::npos) {
        g_LogFile.PrintLevel(0, "Refused an effect package path of %zu bytes.\n", block->data.size());
        return 1;
    }
    activeTab_ = kEffectsTab;
    CModalController::CloseAllModalWindows();
    PostMessage(WM_OPEN_EFFECT_FILE, 0, 0, block->data);
    return 1;
}

LResult CMainDlg::OnOpenEffectFile(Message& message) {
    const auto* path = std::any_cast<std::string>(&message.payload);
    if (!path) return 0;
    g_LogFile.PrintLevel(0, "Effect package to add: %s\n", path->c_str());
    pendingEffectFiles_.push_back(*path);
    return 1;
}

LResult CMainDlg::OnSourcesChanged(Message& message) {
    if (!model_) return 0;
    if (message.wParam == 0 || message.wParam == 1) model_->UpdateCamerasList();
    else if (message.wParam == 2) UpdateTrayIcon();
    return 0;
}

LResult CMainDlg::OnShutdownFromInstaller(Message&) {
    DestroyWindow();
    return 0;
}

LResult CMainDlg::OnNotYetHandled(Message& message) {
    const int level = message.id == WM_PREVIEW_MOUSEMOVE ? 2 : 1;
    g_LogFile.PrintLevel(level, "CMainDlg: message 0x%04X (wParam 0x%llX, lParam 0x%llX) not handled yet.\n",
                         message.id, static_cast<unsigned long long>(message.wParam),
                         static_cast<unsigned long long>(message.lParam));
    return 0;
}

void CMainDlg::UpdateTrayIcon() {
    if (tray_ && !destroyed_) tray_->UpdateTrayIcon(isVisible(), model_ ? model_->GetClientCount() : 0);
}

int CMainDlg::TrayIconResource() const { return tray_ ? tray_->IconId() : 0; }

void CMainDlg::BringToFront() {
    if (!isVisible() || isMinimized()) showNormal();
    raise();
    activateWindow();
}

LResult CMainDlg::OnTrayNotify(Message& message) {
    switch (message.lParam) {
        case NIN_BALLOONUSERCLICK:
            g_LogFile.PrintLevel(1, "The snapshot balloon was clicked.\n");
            break;
        case WM_LBUTTONDBLCLK: BringToFront(); break;
        case WM_RBUTTONUP:
            if (tray_) tray_->ShowMenu(QCursor::pos());
            break;
        default: break;
    }
    return 0;
}

LResult CMainDlg::OnSnapshotNeeded(Message& message) {
    CTraceScope trace(0, std::string("CMainDlg::OnSnapshotNeeded"));
    return tray_ ? tray_->ShowBalloon(kSnapshotBalloon, message.wParam != 0) : 0;
}

LResult CMainDlg::OnNewVersionAvailable(Message&) {
    if (update_) update_->show();
    return 0;
}

LResult CMainDlg::OnCommand(Message& message) {
    switch (int(message.wParam & 0xFFFF)) {
        case CTrayIcon::ID_POPUP_VIDEOSOURCES:
        case CTrayIcon::ID_POPUP_BRINGTOFRONT: BringToFront(); break;
        case CTrayIcon::ID_POPUP_RUNONSTARTUP: OnPopupRunOnStartup(); break;
        case CTrayIcon::ID_POPUP_ABOUT:
        case ID_APP_ABOUT:
            if (about_) about_->show();
            break;
        case CTrayIcon::ID_POPUP_EXIT: DestroyWindow(); break;
        case ID_POPUP_UPDATE:
            if (CUpdateChecker* checker = model_ ? model_->GetUpdateChecker() : nullptr)
                checker->Enable(!checker->IsEnabled());
            break;
        case ID_CUSTOM_VIDEO_SOURCE_NAME: OnCustomVideoSourceName(); break;
        default: break;
    }
    return 0;
}

void CMainDlg::OnPopupRunOnStartup() {
    if (tray_) tray_->ToggleRunOnStartup(QCoreApplication::applicationFilePath().toStdString(), this);
}

void CMainDlg::OnCustomVideoSourceName() {
    CModalController::CloseAllModalWindows();
    CNameSelectionDlg dialog(model_, this);
    CModalController::DoModal(dialog, this);
}

void CMainDlg::LoadActiveTab() {
    CXmlProfile* profile = model_->GetProfile();
    if (!profile) return;
    const int tab = profile->GetInt("MainDlg", "ActiveTab", kEffectsTab);
    activeTab_ = tab == kSourcesTab ? kSourcesTab : kEffectsTab;
}

void CMainDlg::SaveActiveTab() {
    if (CXmlProfile* profile = model_->GetProfile()) profile->SetInt("MainDlg", "ActiveTab", activeTab_);
}
