#include "ui/toolkit/CFolderDialog.h"

#include <QFileDialog>

#include "ui/toolkit/DialogIds.h"

CFolderDialog::CFolderDialog(const QString& title, QWidget* owner) : title_(title), owner_(owner) {}

int CFolderDialog::Run(QWidget* parent) {
    QFileDialog dialog(owner_ ? owner_ : parent, title_, initialFolder_);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    folder_.clear();
    running_ = &dialog;
    const int code = dialog.exec();
    running_ = nullptr;
    if (code != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    folder_ = dialog.selectedFiles().front();
    return folder_.isEmpty() ? IDCANCEL : IDOK;
}

void CFolderDialog::End() {
    if (running_) running_->reject();
}
