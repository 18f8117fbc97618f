#pragma once
// The modal dialogs the main window opens for itself and for its panes. The main window
// runs them through one factory, so that the dialogs can be built apart from it and tests can
// see what was opened. GUI thread.
#include <string>

class CMainDlg;

class IDialogFactory {
public:
    virtual ~IDialogFactory() = default;
    // The add-effect dialog for a package path ("" lets the user choose a file), modal over
    // the main window; its end code.
    virtual int RunAddEffectDialog(CMainDlg& mainDlg, const std::string& path) = 0;
    // The background snapshot wizard, modal over the main window; 1 when it was accepted.
    virtual int RunSnapshotWizard(CMainDlg& mainDlg) = 0;
    // The virtual camera's name dialog, modal over the main window; its end code.
    virtual int RunNameSelectionDialog(CMainDlg& mainDlg) = 0;
};
