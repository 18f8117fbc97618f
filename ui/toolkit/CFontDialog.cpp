#include "ui/toolkit/CFontDialog.h"

#include <algorithm>

#include <QFontDialog>
#include <QGridLayout>
#include <QLabel>

#include "ui/toolkit/CColorPickerCB.h"

#include "ui/toolkit/DialogIds.h"

CFontDialog::CFontDialog(const LogFont& initial, QWidget* owner) : logFont_(initial), owner_(owner) {}

void CFontDialog::UseColor(COLORREF colour) {
    useColour_ = true;
    colour_ = colour;
}

void CFontDialog::SetSizeLimits(int minPoints, int maxPoints) {
    minPoints_ = minPoints;
    maxPoints_ = std::max(minPoints, maxPoints);
}

int CFontDialog::Run(QWidget* parent) {
    QFontDialog dialog(LogFontToQFont(logFont_), owner_ ? owner_ : parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    CColorPickerCB* picker = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && useColour_) {
        picker = new CColorPickerCB(&dialog);
        picker->setObjectName("fontColour");
        picker->Initialize();
        picker->SetSelectedColor(colour_);
        const int row = grid->rowCount();
        grid->addWidget(new QLabel("Color:", &dialog), row, 0);
        grid->addWidget(picker, row, 1);
    }
    running_ = &dialog;
    const int code = dialog.exec();
    running_ = nullptr;
    if (code != QDialog::Accepted) return IDCANCEL;
    QFont chosen = dialog.selectedFont();
    if (maxPoints_ > 0 && chosen.pointSize() > 0)
        chosen.setPointSize(std::clamp(chosen.pointSize(), minPoints_, maxPoints_));
    logFont_ = QFontToLogFont(chosen);
    if (picker) colour_ = picker->GetSelectedColor();
    return IDOK;
}

void CFontDialog::End() {
    if (running_) running_->reject();
}
