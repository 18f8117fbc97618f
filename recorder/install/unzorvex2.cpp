// unzorvex2: removes the recorder's installation it belongs to. It runs the installed
// "zorvex2 -uninstall" (which asks, and removes the menu entries, the link and the records);
// when that was not declined, it deletes the files of the installation's manifest and the
// folders left empty. Exit code 0 when removed, 1 when declined or no manifest was found.
#include <chrono>
#include <cstdio>

#include "platform/ProcessRunner.h"
#include "platform/SpecialFolders.h"
#include "recorder/install/InstallPaths.h"
#include "recorder/install/InstalledFiles.h"

int main() {
    const std::string bin = platform::ExecutableFolder();
    const std::string folder = InstallPaths::GetPathFolder(bin);
    // The question waits for the user; a program that cannot start (already gone) does not
    // keep the files from being removed.
    const platform::ProcessResult result = platform::RunProgram(
        {bin + "/zorvex2", "-uninstall"},
        platform::TimeoutFromEnvironment("UNZORVEX2_TIMEOUT_MS", std::chrono::minutes(30)));
    if (result.started && result.exitCode != 0) return 1;
    if (InstalledFiles::Remove(folder) < 0) {
        std::fprintf(stderr, "unzorvex2: no manifest in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
