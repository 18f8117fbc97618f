#include "recorder/install/dialogs/CSetupDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/SafeFile.h"

CSetupDlg::CSetupDlg(const std::string& agreementPath, const QString& title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    std::string text;
    platform::ReadWholeFile(agreementPath, text, 1 << 20);
    auto* agreement = new QPlainTextEdit(QString::fromUtf8(text.data(), qsizetype(text.size())), this);
    agreement->setObjectName("1036");
    agreement->setReadOnly(true);
    agreement->moveCursor(QTextCursor::Start);
    auto* refused = new QRadioButton(tr("I do not accept the agreement"), this);
    refused->setObjectName("1116");
    refused->setChecked(true);
    accepted_ = new QRadioButton(tr("I accept the agreement"), this);
    accepted_->setObjectName("1117");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("1");
    ok_->setEnabled(false);
    connect(accepted_, &QRadioButton::toggled, ok_, &QPushButton::setEnabled);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(agreement);
    layout->addWidget(refused);
    layout->addWidget(accepted_);
    layout->addWidget(buttons);
    resize(480, 360);
}
