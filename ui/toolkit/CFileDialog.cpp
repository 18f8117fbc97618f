#include "ui/toolkit/CFileDialog.h"

#include <QFileDialog>

#include <algorithm>

#include "ui/toolkit/DialogIds.h"

CFileDialog::CFileDialog(bool openFileDialog, const QString& defaultExtension, const QString& fileName,
                         const QStringList& nameFilters, QWidget* owner)
    : openFileDialog_(openFileDialog),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      nameFilters_(nameFilters),
      owner_(owner) {}

CFileDialog::~CFileDialog() = default;

int CFileDialog::Run(QWidget* parent) {
    QFileDialog dialog(owner_ ? owner_ : parent, title_, folder_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(openFileDialog_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (openFileDialog_) dialog.setFileMode(multiSelect_ ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else dialog.setFileMode(QFileDialog::AnyFile);
    if (!nameFilters_.isEmpty()) {
        dialog.setNameFilters(nameFilters_);
        dialog.selectNameFilter(nameFilters_.value(filterIndex_, nameFilters_.front()));
    }
    if (!defaultExtension_.isEmpty()) dialog.setDefaultSuffix(defaultExtension_);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    chosen_.clear();
    running_ = &dialog;
    const int code = dialog.exec();
    running_ = nullptr;
    if (code != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    chosen_ = dialog.selectedFiles();
    filterIndex_ = std::max(0, int(nameFilters_.indexOf(dialog.selectedNameFilter())));
    return IDOK;
}

void CFileDialog::End() {
    if (running_) running_->reject();
}
