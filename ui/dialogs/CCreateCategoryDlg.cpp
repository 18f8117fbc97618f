#include "ui/dialogs/CCreateCategoryDlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kReadChars = 260;

}  // namespace

CCreateCategoryDlg::CCreateCategoryDlg(QWidget* parent) : Dialog(parent) {
    setWindowTitle("Create Category");
    const DialogUnits units("Verdana", 8);
    QFont font("Verdana");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(units.X(181), units.Y(46));
    auto* label = new QLabel("Category name:", this);
    label->setGeometry(units.Rect(6, 10, 55, 8));
    edit_ = new CEffectEditCtrl(this);
    edit_->setGeometry(units.Rect(68, 9, 109, 14));
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(units.Rect(73, 28, 50, 14));
    ok_->setDefault(true);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(units.Rect(126, 28, 50, 14));
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { EndDialog(0); });
    name_.clear();
    edit_->setMaxLength(kMaxName);
}

void CCreateCategoryDlg::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    CenterWindow();
    edit_->setFocus();
}

void CCreateCategoryDlg::OnOK() {
    name_ = edit_->text().left(kReadChars);
    EndDialog(1);
}
