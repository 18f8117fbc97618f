#include "recorder/install/dialogs/CInstallFolderDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "recorder/install/SelfInstaller.h"

CInstallFolderDlg::CInstallFolderDlg(const std::string& folder, bool asRoot, StringSource strings, QWidget* parent)
    : QDialog(parent), strings_(std::move(strings)), folder_(folder) {
    setWindowTitle(QString::fromStdString(strings_(177)));
    edit_ = new QLineEdit(QString::fromStdString(folder), this);
    edit_->setObjectName("1088");
    auto* thisUser = new QRadioButton(tr("Install for this user"), this);
    thisUser->setObjectName("1116");
    thisUser->setChecked(true);
    allUsersChoice_ = new QRadioButton(tr("Install for all users"), this);
    allUsersChoice_->setObjectName("1117");
    allUsersChoice_->setEnabled(asRoot);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    connect(buttons, &QDialogButtonBox::accepted, this, &CInstallFolderDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Installation folder:"), this));
    layout->addWidget(edit_);
    layout->addWidget(thisUser);
    layout->addWidget(allUsersChoice_);
    layout->addWidget(buttons);
    resize(440, sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    edit_->setFocus();
}

void CInstallFolderDlg::accept() {
    const std::string folder = edit_->text().toStdString();
    if (const int refusal = SelfInstaller::ProbeFolder(folder)) {
        QMessageBox::critical(this, QString::fromStdString(strings_(148)),
                              QString::fromStdString(SelfInstaller::Format(strings_(refusal), {folder})));
        return;
    }
    folder_ = folder;
    allUsers_ = allUsersChoice_->isChecked();
    QDialog::accept();
}
