#pragma once
// The recorder's installation and removal. An installation copies the source tree (the
// folder holding bin/, Help/ and data/ of the running program) into the installation folder,
// writes the manifest, the link to the program, the menu entries and the install records
// ("SOFTWARE\Marrowvinch\Zorvex2": the folder and "ExePath"), and runs the installed program
// with "-regonly". As root the records go to the system store and an installation may be for
// all users; a user's installation is the user's own.
//
// Every file is copied under a temporary name first; only when every file there is was
// copied (and every essential one is there) are they renamed into place (a running program
// keeps its file), so a failed copy leaves an earlier installation as it was and registers
// nothing. Any step that fails (a copy, a rename, the manifest) fails the installation with
// a message naming the file, and the copies it made are removed.
//
// The user-interface thread.
#include <optional>
#include <string>
#include <vector>

#include "recorder/install/InstallPaths.h"
#include "recorder/install/InstallUi.h"

class SelfInstaller {
public:
    static constexpr const char* kRecordsKey = "SOFTWARE\\Marrowvinch\\Zorvex2";

    SelfInstaller(InstallUi& ui, bool asRoot = InstallPaths::IsRoot());

    // 1 when the installation ran to its end, 0 when it stopped early. `sourceBin` is the
    // running program's folder; a target argument makes it unattended.
    int SelfInstall(const std::string& sourceBin, const std::optional<std::string>& target);
    // Removes the menu entries, the link, the D-Bus service and the records; always 1.
    int SelfUninstall();

    std::string installTitle() const;
    std::string installFolder() const { return folder_; }
    // The folder of an earlier installation (the records, the user's first), else the default.
    std::string PreviousFolder() const;
    // The folder chooser's test of a folder: 0 when it exists (or was made) and a file can be
    // made in it, 163 when it cannot be made (or holds a control character), 164 when it
    // cannot be written.
    static int ProbeFolder(const std::string& folder);
    // Formats a resource text: each "%d" and "%s" in turn takes the next argument.
    static std::string Format(const std::string& format, const std::vector<std::string>& arguments);

private:
    struct Staged {
        std::string temporary;
        std::string target;
        std::string relative;
    };
    // The question an interactive installation asks first, by what is installed (the
    // installed manifest's version, empty for none): a first installation, the same version
    // again, or an older or newer one replaced (named with its version).
    std::string InstallQuestion(const std::string& installed) const;
    bool ChooseInteractively(const std::string& sourceRoot);
    bool PrepareUnattended(const std::string& target);
    // False, with the file that failed, when any file could not be staged or put into place;
    // the staged copies are removed then.
    bool CopyFiles(const std::string& sourceRoot, bool& readmeCopied, std::vector<std::string>& copied,
                   std::string& failed);
    bool StageOne(const std::string& sourceRoot, const std::string& relative, std::vector<Staged>& staged);
    // The number of files staged for an entry (0: a single file the source lacks), −1 when
    // one could not be staged (`failed` names it).
    int StageEntry(const std::string& sourceRoot, const std::string& pattern, std::vector<Staged>& staged,
                   std::string& failed);
    void WriteRecords() const;
    void WriteMenuEntries(bool readmeCopied) const;
    void MakeLink() const;
    void RegisterServer() const;
    std::string MenuFile(const char* suffix, const InstallPaths& paths) const;
    static void RemoveRegistryEntries(const std::string& maker, const std::string& product);

    InstallUi& ui_;
    bool asRoot_;
    bool allUsers_ = false;
    std::string folder_;
};
