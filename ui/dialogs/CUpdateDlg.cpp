#include "ui/dialogs/CUpdateDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "app/Messages.h"
#include "app/UpdateChecker.h"
#include "app/Version.h"
#include "ui/MakerSite.h"
#include "ui/ProgramIcons.h"
#include "ui/toolkit/CHyperLink.h"

CUpdateDlg::CUpdateDlg(const CUpdateChecker* checker) : checker_(checker) { setWindowTitle("Pelzora Update"); }

CUpdateDlg::~CUpdateDlg() = default;

const MessageMap<CUpdateDlg>& CUpdateDlg::Map() {
    static const MessageMap<CUpdateDlg> map = [] {
        MessageMap<CUpdateDlg> m;
        m.On(WM_SHOWWINDOW, &CUpdateDlg::OnShowWindow).On(WM_CLOSE, &CUpdateDlg::OnClose);
        return m;
    }();
    return map;
}

bool CUpdateDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CUpdateDlg::Create() {
    setFixedSize(kClientWidth, kClientHeight);
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadProgramIcon(101).pixmap(32, 32));
    icon->setGeometry(14, 11, 32, 32);

    currentVersion_ = new QLabel("Current version:", this);
    currentVersion_->setGeometry(62, 11, 175, 13);
    newVersion_ = new QLabel("New available version:", this);
    newVersion_->setGeometry(62, 28, 210, 13);
    features_ = new QLabel("New features and improvements!", this);
    features_->setGeometry(62, 46, 231, 13);
    clickHere_ = new QLabel("Click here to download", this);
    clickHere_->setGeometry(62, 65, 169, 16);
    note_ = new QPlainTextEdit(this);
    note_->setReadOnly(true);
    note_->setGeometry(62, 52, 226, 55);
    download_ = new CHyperLink(this);
    // The address without its scheme, so that it fits the link's 200 pixels.
    download_->SetLabel(QString::fromStdString(std::string(makersite::kHost) + "/download/"));
    download_->SetHyperLink(makersite::DownloadPage());
    download_->setGeometry(62, 88, 200, 13);

    auto* close = new QPushButton("Close", this);
    close->setGeometry(109, 118, 88, 23);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
    CenterWindow();
}

QWidget* CUpdateDlg::Control(int id) const {
    switch (id) {
        case IDC_DOWNLOAD: return download_;
        case IDC_CURRENT_VERSION: return currentVersion_;
        case IDC_NEW_VERSION: return newVersion_;
        case IDC_FEATURES: return features_;
        case IDC_CLICK_HERE: return clickHere_;
        case IDC_NOTE: return note_;
        default: return nullptr;
    }
}

void CUpdateDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    if (!event->spontaneous()) SendMessage(WM_SHOWWINDOW, 1);
}

void CUpdateDlg::hideEvent(QHideEvent* event) {
    Dialog::hideEvent(event);
    if (!event->spontaneous()) SendMessage(WM_SHOWWINDOW, 0);
}

LResult CUpdateDlg::OnShowWindow(Message&) {
    if (!currentVersion_) return 1;
    currentVersion_->setText(QString("Current version: %1").arg(QString::fromStdString(GetPelzoraVersion())));
    const std::string latest = checker_ ? checker_->GetLatestVersion() : std::string();
    newVersion_->setText(QString("New available version: %1").arg(QString::fromStdString(latest)));
    const std::string note = checker_ ? checker_->GetUpdateNote() : std::string();
    const bool withNote = !note.empty();
    features_->setVisible(!withNote);
    clickHere_->setVisible(!withNote);
    download_->setVisible(!withNote);
    note_->setVisible(withNote);
    note_->setPlainText(QString::fromStdString(note));
    return 1;
}

void CUpdateDlg::OnOK() { hide(); }

LResult CUpdateDlg::OnClose(Message&) {
    closed_ = true;
    hide();
    return 1;
}
