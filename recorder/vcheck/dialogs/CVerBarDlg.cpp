#include "recorder/vcheck/dialogs/CVerBarDlg.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include "recorder/vcheck/dialogs/VersionPage.h"

CVerBarDlg::CVerBarDlg(VersionCheckState& state, QWidget* mainDialog, std::function<void()> closeVersionBar)
    : QWidget(mainDialog), state_(state), mainDialog_(mainDialog), closeVersionBar_(std::move(closeVersionBar)) {
    setObjectName("210");
    version_ = new QLabel(this);
    version_->setObjectName("1101");
    download_ = new QLabel(tr("Click here to download it."), this);
    download_->setObjectName("1102");
    auto* close = new QToolButton(this);
    close->setObjectName("1100");
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &CVerBarDlg::OnClose);
    for (QLabel* label : {version_, download_}) {
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->addWidget(version_);
    layout->addWidget(download_, 1);
    layout->addWidget(close);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(255, 255, 225));
    setPalette(colours);
}

void CVerBarDlg::OnInitDialog() {
    version_->setText(tr("Version %1.%2.%3 is available.")
                          .arg(state_.info.lvMajor)
                          .arg(state_.info.lvMinor)
                          .arg(state_.info.lvFix));
    const int barHeight = sizeHint().height();
    QRect frame = mainDialog_->geometry();
    const QScreen* screen = mainDialog_->screen() ? mainDialog_->screen() : QGuiApplication::primaryScreen();
    const int screenTop = screen ? screen->geometry().top() : 0;
    if (frame.top() - screenTop > 2 * barHeight) frame.moveTop(frame.top() - barHeight);
    frame.setHeight(frame.height() + barHeight + 4);
    mainDialog_->setGeometry(frame);
    setGeometry(0, mainDialog_->height() - barHeight - 2, mainDialog_->width(), barHeight);
    raise();
}

bool CVerBarDlg::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == version_ || watched == download_) && event->type() == QEvent::MouseButtonPress)
        VersionPage::Open(state_.BarPage());
    return QWidget::eventFilter(watched, event);
}

void CVerBarDlg::OnClose() {
    state_.lvAsked = 1;
    state_.Store();
    if (closeVersionBar_) closeVersionBar_();
}
