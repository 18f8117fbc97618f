#pragma once
// The open dialog that lets the user choose several files (GetPathNames). GUI thread.
#include "ui/toolkit/CFileDialog.h"

class CMultiFileDialog : public CFileDialog {
public:
    explicit CMultiFileDialog(const QString& defaultExtension = {}, const QString& fileName = {},
                              const QStringList& nameFilters = {}, QWidget* owner = nullptr);
};
