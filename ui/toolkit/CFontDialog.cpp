#include "ui/toolkit/CFontDialog.h"

#include <QFontDialog>

#include "ui/toolkit/DialogIds.h"

CFontDialog::CFontDialog(const LogFont& initial, QWidget* owner) : logFont_(initial), owner_(owner) {}

int CFontDialog::Run(QWidget* parent) {
    QFontDialog dialog(LogFontToQFont(logFont_), owner_ ? owner_ : parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    running_ = &dialog;
    const int code = dialog.exec();
    running_ = nullptr;
    if (code != QDialog::Accepted) return IDCANCEL;
    logFont_ = QFontToLogFont(dialog.selectedFont());
    return IDOK;
}

void CFontDialog::End() {
    if (running_) running_->reject();
}
