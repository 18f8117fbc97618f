#pragma once
// The program's dialogs for the main window: the add-effect dialog (over a model with a
// catalogue; every path asked for is also kept, oldest first), the snapshot wizard and the
// name dialog. GUI thread.
#include <deque>
#include <string>

#include "ui/dialogs/IDialogFactory.h"

class CDialogFactory : public IDialogFactory {
public:
    int RunAddEffectDialog(CMainDlg& mainDlg, const std::string& path) override;
    int RunSnapshotWizard(CMainDlg& mainDlg) override;
    int RunNameSelectionDialog(CMainDlg& mainDlg) override;

    // Package paths the add-effect dialog was asked for, oldest first.
    std::deque<std::string>& PendingEffectFiles() { return pendingEffectFiles_; }

private:
    std::deque<std::string> pendingEffectFiles_;
};
