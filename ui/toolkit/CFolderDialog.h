#pragma once
// The folder browser: Qt's own (non-native) file dialog choosing a folder. IDOK when a
// folder was chosen, else IDCANCEL. GUI thread.
#include <QString>

class QFileDialog;
class QWidget;

class CFolderDialog {
public:
    explicit CFolderDialog(const QString& title = {}, QWidget* owner = nullptr);

    void SetInitialFolder(const QString& folder) { initialFolder_ = folder; }
    int Run(QWidget* parent);
    void End();
    QString GetFolderPath() const { return folder_; }
    QFileDialog* RunningDialog() const { return running_; }

private:
    QString title_;
    QWidget* owner_;
    QString initialFolder_;
    QString folder_;
    QFileDialog* running_ = nullptr;  // the dialog of the run in progress
};
