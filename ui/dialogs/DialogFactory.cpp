#include "ui/dialogs/DialogFactory.h"

#include "app/LogFile.h"
#include "ui/CMainDlg.h"
#include "ui/dialogs/CAddEffectDlg.h"
#include "ui/dialogs/CNameSelectionDlg.h"
#include "ui/dialogs/CSnapshotDlg.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/DialogIds.h"

int CDialogFactory::RunAddEffectDialog(CMainDlg& mainDlg, const std::string& path) {
    g_LogFile.PrintLevel(0, "Effect package to add: %s\n", path.c_str());
    pendingEffectFiles_.push_back(path);
    // Without a catalogue there is nothing to add an effect to.
    if (!mainDlg.Model() || !mainDlg.Model()->GetVideoProcessor()) return IDCANCEL;
    CAddEffectDlg dialog(&mainDlg);
    dialog.SetEffectFilePath(path);
    return dialog.Run(&mainDlg);
}

int CDialogFactory::RunSnapshotWizard(CMainDlg& mainDlg) {
    IPelzoraModel* model = mainDlg.Model();
    CSnapshotDlg dialog(model ? model->GetVideoProcessor() : nullptr, &mainDlg);
    return CModalController::DoModal(dialog, &mainDlg);
}

int CDialogFactory::RunNameSelectionDialog(CMainDlg& mainDlg) {
    CNameSelectionDlg dialog(mainDlg.Model(), &mainDlg);
    return CModalController::DoModal(dialog, &mainDlg);
}
