#include "ui/toolkit/CMultiFileDialog.h"

CMultiFileDialog::CMultiFileDialog(const QString& defaultExtension, const QString& fileName,
                                   const QStringList& nameFilters, QWidget* owner)
    : CFileDialog(true, defaultExtension, fileName, nameFilters, owner) {
    multiSelect_ = true;
}
