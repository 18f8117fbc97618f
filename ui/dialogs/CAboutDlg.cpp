#include "ui/dialogs/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/Messages.h"
#include "app/Version.h"
#include "ui/MakerSite.h"
#include "ui/ProgramIcons.h"
#include "ui/toolkit/CHyperLink.h"

namespace {

constexpr int kWidth = 330;
constexpr int kHeight = 146;

}  // namespace

CAboutDlg::CAboutDlg() { setWindowTitle("About Pelzora"); }

CAboutDlg::~CAboutDlg() = default;

const MessageMap<CAboutDlg>& CAboutDlg::Map() {
    static const MessageMap<CAboutDlg> map = [] {
        MessageMap<CAboutDlg> m;
        m.On(WM_CLOSE, &CAboutDlg::OnClose);
        return m;
    }();
    return map;
}

bool CAboutDlg::ProcessWindowMessage(Message& message, LResult& result) {
    return Map().Dispatch(*this, message, result);
}

void CAboutDlg::Create() {
    setFixedSize(kWidth, kHeight);
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadProgramIcon(101).pixmap(32, 32));
    icon->setGeometry(14, 14, 32, 32);

    const std::string version = GetPelzoraVersion();
    version_ = new QLabel(QString("Pelzora Virtual Webcam v.%1").arg(QString::fromStdString(version)), this);
    version_->setGeometry(62, 14, 250, 16);
    auto* visit = new QLabel("Visit us:", this);
    visit->setGeometry(62, 40, 56, 16);
    webSite_ = new CHyperLink(this);
    webSite_->SetHyperLink(makersite::WebSite());
    webSite_->setGeometry(118, 40, 200, 16);
    feedback_ = new CHyperLink(this);
    feedback_->SetLabel("Submit feedback");
    feedback_->SetHyperLink(makersite::FeedbackPage(version));
    feedback_->setGeometry(62, 64, 150, 16);

    auto* ok = new QPushButton("OK", this);
    ok->setGeometry((kWidth - 88) / 2, 108, 88, 23);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    CenterWindow();
}

void CAboutDlg::OnOK() { hide(); }

LResult CAboutDlg::OnClose(Message&) {
    closed_ = true;
    hide();
    return 0;
}
