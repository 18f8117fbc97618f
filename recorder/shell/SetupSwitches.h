#pragma once
// The one-shot switches "-install" and "-uninstall". "-install [folder]" asks a running
// recorder to exit and waits (at most 30 s) for its bus name to go, installs (unattended with
// a folder), imports the option file beside the program into the settings and deletes that
// file; exit code 0, or 1 when the installation stopped early. "-uninstall" asks string 129:
// Yes removes the menu entries, link and records (0), No ends with 1. The user-interface
// thread.
#include <string>
#include <vector>

class RunningRecorder;
class SettingsStore;

class SetupSwitches {
public:
    static int Install(const std::string& programFolder, const std::vector<std::string>& args,
                       RunningRecorder* running, SettingsStore& store);
    static int Uninstall();

private:
    static void WaitForRunningRecorder(RunningRecorder* running);
};
