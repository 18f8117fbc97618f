#include "ui/toolkit/CFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

#include "ui/toolkit/DialogIds.h"

namespace {

// The names typed into the dialog's name field as quoted names ("a.mp4" "b.mp4"), a relative
// one taken in the dialog's folder; none when the field holds no quoted name.
QStringList TypedQuotedNames(const QFileDialog& dialog) {
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit || !edit->text().contains(u'"')) return {};
    const QStringList tokens = edit->text().split(u'"');
    QStringList names;
    for (qsizetype i = 1; i < tokens.size(); i += 2)
        if (!tokens[i].trimmed().isEmpty()) names << dialog.directory().absoluteFilePath(tokens[i]);
    return names;
}

// Qt's dialog opens the files that the typed names selected in its list: a quoted name that
// matches no file (a slip of the keys) was left out without a word while the others opened.
// Such a name is refused here, as a single name that matches no file is, and nothing opens.
class CheckedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (fileMode() == QFileDialog::ExistingFiles) {
            QStringList missing;
            for (const QString& name : TypedQuotedNames(*this))
                if (!Exists(name)) missing << name;
            if (!missing.isEmpty()) {
                QMessageBox::warning(this, windowTitle(),
                                     (missing.size() == 1 ? QStringLiteral("This file was not found:\n")
                                                          : QStringLiteral("These files were not found:\n")) +
                                         missing.join(u'\n') + QStringLiteral("\n\nCheck the names given."));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    // The dialog adds its default suffix to a name without one.
    bool Exists(const QString& name) const {
        if (QFileInfo::exists(name)) return true;
        return !defaultSuffix().isEmpty() && QFileInfo(name).suffix().isEmpty() &&
               QFileInfo::exists(name + u'.' + defaultSuffix());
    }
};

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const QString& defaultExtension, const QString& fileName,
                         const QStringList& nameFilters, QWidget* owner)
    : openFileDialog_(openFileDialog),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      nameFilters_(nameFilters),
      owner_(owner) {}

CFileDialog::~CFileDialog() = default;

int CFileDialog::Run(QWidget* parent) {
    CheckedFileDialog dialog(owner_ ? owner_ : parent, title_, folder_);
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
