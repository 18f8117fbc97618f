#include "ui/dialogs/CCreateCategoryDlg.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/dialogs/DialogUnits.h"

namespace {

constexpr int kReadChars = 260;
// Between the label and the field, in dialog units.
constexpr int kLabelGap = 7;

}  // namespace

CCreateCategoryDlg::CCreateCategoryDlg(QWidget* parent) : Dialog(parent) {
    setWindowTitle("Create Category");
    const DialogUnits units("Verdana", 8);
    QFont font("Verdana");
    font.setPointSize(8);
    setFont(font);
    setFixedSize(units.X(181), units.Y(46));
    // The label takes its text's width where the font is wider than the units allow for; the
    // field then starts further right and keeps its right edge.
    auto* label = new QLabel("Category name:", this);
    const int labelWidth = std::max(units.X(55), label->fontMetrics().horizontalAdvance(label->text()));
    label->setGeometry(units.X(6), units.Y(10), labelWidth, units.Y(8));
    const int fieldLeft = std::max(units.X(68), units.X(6 + kLabelGap) + labelWidth);
    const int fieldRight = units.X(68 + 109);
    edit_ = new CEffectEditCtrl(this);
    edit_->setGeometry(fieldLeft, units.Y(9), fieldRight - fieldLeft, units.Y(14));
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
