#pragma once
// The open or save file dialog: Qt's own (non-native) file dialog, made for one run by
// CModalController (IDOK when the user chose, else IDCANCEL). The caller keeps this object
// and reads the choice from it afterwards. GUI thread.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

class CFileDialog {
public:
    // openFileDialog: an open dialog (existing files), else a save dialog. owner: the window
    // the dialog stays over; when null, the parent given to the run.
    explicit CFileDialog(bool openFileDialog, const QString& defaultExtension = {},
                         const QString& fileName = {}, const QStringList& nameFilters = {},
                         QWidget* owner = nullptr);
    virtual ~CFileDialog();

    void SetFolder(const QString& folder) { folder_ = folder; }
    void SetTitle(const QString& title) { title_ = title; }
    // The name filter shown first (an index into the filters); the first without it.
    void SetFilterIndex(int index) { filterIndex_ = index; }
    // After a run: the index of the name filter the user ended on.
    int GetFilterIndex() const { return filterIndex_; }

    // Runs the dialog modally; IDOK or IDCANCEL.
    int Run(QWidget* parent);
    // Ends a running dialog as cancelled; nothing when none runs.
    void End();

    QString GetPathName() const { return chosen_.isEmpty() ? QString() : chosen_.front(); }
    QStringList GetPathNames() const { return chosen_; }
    // The Qt dialog while it runs (null otherwise).
    QFileDialog* RunningDialog() const { return running_; }

protected:
    bool multiSelect_ = false;

private:
    bool openFileDialog_;
    QString defaultExtension_;
    QString fileName_;
    QStringList nameFilters_;
    QString folder_;
    QString title_;
    QWidget* owner_;
    QStringList chosen_;
    int filterIndex_ = 0;
    QFileDialog* running_ = nullptr;  // the dialog of the run in progress
};
