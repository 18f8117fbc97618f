#include "recorder/vcheck/dialogs/CVersionCheckDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "recorder/vcheck/VersionChecker.h"
#include "recorder/vcheck/dialogs/VersionPage.h"

namespace {

template <typename Widget, typename... Arguments>
Widget* Control(QWidget* parent, const char* id, Arguments&&... arguments) {
    auto* widget = new Widget(std::forward<Arguments>(arguments)..., parent);
    widget->setObjectName(id);
    return widget;
}

}  // namespace

CVersionCheckDlg::CVersionCheckDlg(VersionCheckState& state, VersionChecker& checker, StringSource strings,
                                   QWidget* parent)
    : QDialog(parent), state_(state), checker_(checker), strings_(std::move(strings)) {
    const QString product = QString::fromStdString(strings_(148));
    setWindowTitle(tr("%1 version check").arg(product));
    QString own = tr("This is version %1.%2.%3")
                      .arg(VersionCheckState::kOwnMajor)
                      .arg(VersionCheckState::kOwnMinor)
                      .arg(VersionCheckState::kOwnFix);
    if (VersionCheckState::kOwnBeta) own += tr(" Beta Test %1").arg(VersionCheckState::kOwnBeta);
    auto* ownVersion = Control<QLabel>(this, "27315", own);
    auto* productText = Control<QLabel>(this, "27328", tr("%1 can look for a newer version on the web.").arg(product));
    newest_ = Control<QLabel>(this, "27316", QString());
    message_ = Control<QPlainTextEdit>(this, "27317");
    message_->setReadOnly(true);
    message_->setMaximumHeight(80);
    go_ = Control<QPushButton>(this, "27318", tr("Go to the web page"));
    go_->setEnabled(false);
    auto* checkNow = Control<QPushButton>(this, "27320", tr("Check now"));
    auto* before = Control<QLabel>(this, "27329", tr("Check every"));
    interval_ = Control<QLineEdit>(this, "27319", QString::number(state_.VerCheckDays));
    interval_->setMaximumWidth(60);
    auto* after = Control<QLabel>(this, "27330", tr("days (0: never)"));
    if (state_.VerCheckDays < 0)
        for (QWidget* widget : std::initializer_list<QWidget*>{before, interval_, after}) widget->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVersionCheckDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(checkNow, &QPushButton::clicked, this, &CVersionCheckDlg::OnCheckNow);
    connect(go_, &QPushButton::clicked, this, &CVersionCheckDlg::OnGo);

    auto* layout = new QGridLayout(this);
    layout->addWidget(ownVersion, 0, 0, 1, 3);
    layout->addWidget(productText, 1, 0, 1, 3);
    layout->addWidget(checkNow, 2, 0);
    layout->addWidget(newest_, 3, 0, 1, 3);
    layout->addWidget(message_, 4, 0, 1, 3);
    layout->addWidget(go_, 5, 0);
    layout->addWidget(before, 6, 0);
    layout->addWidget(interval_, 6, 1);
    layout->addWidget(after, 6, 2);
    layout->addWidget(buttons, 7, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetMinimumSize);  // grows with the answer's texts
}

void CVersionCheckDlg::OnCheckNow() {
    if (!state_.HasServer()) {
        QMessageBox::information(this, windowTitle(), tr("No version server is set."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool answered = checker_.CheckNow();
    QApplication::restoreOverrideCursor();
    if (!answered) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(strings_(27016)));
        return;
    }
    ShowAnswer();
}

void CVersionCheckDlg::ShowAnswer() {
    newest_->setText(tr("The newest version of %1 is %2.%3.%4.")
                         .arg(QString::fromStdString(strings_(148)))
                         .arg(state_.info.lvMajor)
                         .arg(state_.info.lvMinor)
                         .arg(state_.info.lvFix));
    newest_->show();
    message_->setPlainText(QString::fromStdString(state_.IsNewerVersion() ? state_.info.NewVerMsg : state_.info.Message));
    go_->setEnabled(true);
}

void CVersionCheckDlg::OnGo() {
    VersionPage::Open(state_.DialogPage());
    accept();
}

void CVersionCheckDlg::accept() {
    if (!interval_->isHidden()) {
        bool number = false;
        const int days = interval_->text().trimmed().toInt(&number);
        if (!number || days < 0 || days > 365) {
            QMessageBox::warning(this, windowTitle(), tr("Please enter a number of days from 0 to 365."));
            return;
        }
        if (days != state_.VerCheckDays) {
            state_.VerCheckDays = days;
            state_.Store();
        }
    }
    QDialog::accept();
}
