#pragma once
// The about box: the program's icon, its name and installed version, a link to the maker's
// web site and one to the feedback page for this version. A top-level window made hidden at
// the main window's start-up and shown for the about command; OK, Escape and the close box
// only hide it. WM_CLOSE (the main window's shut-down) ends it for good.
//
// Every operation: the GUI thread.
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/MessageMap.h"

class CHyperLink;
class QLabel;

class CAboutDlg : public Dialog {
public:
    static constexpr int IDC_VERSION = 1031;
    static constexpr int IDC_WEBSITE = 1034;
    static constexpr int IDC_FEEDBACK = 1036;

    CAboutDlg();
    ~CAboutDlg() override;

    // Builds the controls, fills the version and the links, centres the box on the screen.
    void Create();
    bool IsClosed() const { return closed_; }

    QLabel* VersionText() const { return version_; }
    CHyperLink* WebSiteLink() const { return webSite_; }
    CHyperLink* FeedbackLink() const { return feedback_; }

    void accept() override { OnOK(); }
    void reject() override { OnOK(); }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;

private:
    static const MessageMap<CAboutDlg>& Map();
    LResult OnClose(Message& message);
    void OnOK();

    QLabel* version_ = nullptr;
    CHyperLink* webSite_ = nullptr;
    CHyperLink* feedback_ = nullptr;
    bool closed_ = false;
};
