#include "recorder/shell/SetupSwitches.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "recorder/settings/SettingsStore.h"
#include "recorder/install/SelfInstaller.h"
#include "recorder/install/dialogs/InstallDialogs.h"
#include "recorder/shell/RecorderBus.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/shell/ShellMessages.h"

void SetupSwitches::WaitForRunningRecorder(RunningRecorder* running) {
    if (!running) return;
    running->Command(shell::kCmdExit, 0, false);
    // Its Exit finishes a recording first, which may take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    DBusRunningRecorder::Found found = DBusRunningRecorder::Found::Running;
    while (std::chrono::steady_clock::now() < deadline && DBusRunningRecorder::Find(found))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int SetupSwitches::Install(const std::string& programFolder, const std::vector<std::string>& args,
                           RunningRecorder* running, SettingsStore& store) {
    InstallDialogs dialogs(ResourceLibrary::String, InstallPaths::IsRoot(),
                           [running] { WaitForRunningRecorder(running); });
    SelfInstaller installer(dialogs);
    const std::optional<std::string> target = args.size() >= 2 ? std::optional(args[1]) : std::nullopt;
    const int installed = installer.SelfInstall(programFolder, target);
    // The option file shipped beside the program is used up; a user's own one stays.
    const std::string shipped = programFolder + "/" + SettingsStore::kOptionFileName;
    if (store.ImportOptions() && store.optionFilePath == shipped) unlink(shipped.c_str());
    return installed ? 0 : 1;
}

int SetupSwitches::Uninstall() {
    const auto answer = QMessageBox::question(nullptr, QString::fromStdString(ResourceLibrary::String(148)),
                                              QString::fromStdString(ResourceLibrary::String(129)),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return 1;
    InstallDialogs dialogs(ResourceLibrary::String, InstallPaths::IsRoot());
    SelfInstaller(dialogs).SelfUninstall();
    return 0;
}
