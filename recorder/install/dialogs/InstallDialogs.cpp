#include "recorder/install/dialogs/InstallDialogs.h"

#include <QMessageBox>

#include "recorder/install/dialogs/CInstallFolderDlg.h"
#include "recorder/install/dialogs/CSetupDlg.h"

InstallDialogs::InstallDialogs(StringSource strings, bool asRoot, std::function<void()> waitForRunningRecorder)
    : strings_(std::move(strings)), asRoot_(asRoot), waitForRunningRecorder_(std::move(waitForRunningRecorder)) {}

bool InstallDialogs::AskYesNo(const std::string& text, const std::string& caption) {
    return QMessageBox::question(nullptr, QString::fromStdString(caption), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool InstallDialogs::RunAgreement(const std::string& agreementPath) {
    CSetupDlg dialog(agreementPath, QString::fromStdString(strings_(177)));
    return dialog.exec() == QDialog::Accepted;
}

bool InstallDialogs::ChooseFolder(std::string& folder, bool& allUsers) {
    CInstallFolderDlg dialog(folder, asRoot_, strings_);
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.folder();
    allUsers = dialog.allUsers();
    return true;
}

void InstallDialogs::ShowError(const std::string& text, const std::string& caption) {
    QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}

void InstallDialogs::WaitForRunningRecorder() {
    if (waitForRunningRecorder_) waitForRunningRecorder_();
}
