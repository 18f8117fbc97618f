#pragma once
// The new-version box: the installed and the newest version, and either the download link
// with its invitation or, when the update server sent a note with the version, that note.
// A top-level window made hidden at the main window's start-up and shown when a new version
// is announced; its texts are filled again each time it is shown or hidden. Close, Escape
// and the close box only hide it; WM_CLOSE (the main window's shut-down) ends it for good.
//
// Every operation: the GUI thread.
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageMap.h"

class CHyperLink;
class CUpdateChecker;
class QLabel;
class QPlainTextEdit;

class CUpdateDlg : public Dialog {
public:
    static constexpr int IDC_DOWNLOAD = 1156;
    static constexpr int IDC_CURRENT_VERSION = 1188;
    static constexpr int IDC_NEW_VERSION = 1189;
    static constexpr int IDC_FEATURES = 1183;
    static constexpr int IDC_CLICK_HERE = 1184;
    static constexpr int IDC_NOTE = 1185;
    static constexpr int kClientWidth = 305;
    static constexpr int kClientHeight = 156;

    // The checker whose latest answer the box shows (may be null: no version, no note).
    explicit CUpdateDlg(const CUpdateChecker* checker);
    ~CUpdateDlg() override;

    // Builds and places the controls and centres the box on the screen.
    void Create();
    bool IsClosed() const { return closed_; }

    // The controls by their identifiers above; null for another one.
    QWidget* Control(int id) const;
    CHyperLink* DownloadLink() const { return download_; }
    QPlainTextEdit* Note() const { return note_; }

    void accept() override { OnOK(); }
    void reject() override { OnOK(); }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static const MessageMap<CUpdateDlg>& Map();
    LResult OnShowWindow(Message& message);
    LResult OnClose(Message& message);
    void OnOK();

    const CUpdateChecker* checker_;
    QLabel* currentVersion_ = nullptr;
    QLabel* newVersion_ = nullptr;
    QLabel* features_ = nullptr;
    QLabel* clickHere_ = nullptr;
    CHyperLink* download_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    bool closed_ = false;
};
