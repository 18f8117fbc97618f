#include "recorder/install/SelfInstaller.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "platform/ProcessRunner.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"
#include "platform/registry/RegistryKey.h"
#include "recorder/settings/RecorderRegistry.h"
#include "recorder/RecorderVersion.h"
#include "platform/DesktopEntry.h"
#include "recorder/install/InstallManifest.h"

namespace {

// The files of an installation, relative to the source tree, in copying order. A pattern
// copies every matching file of its folder; "Help" the whole help tree.
struct InstallFile {
    const char* path;
    bool essential;
};
constexpr InstallFile kInstallFiles[] = {
    {"bin/file_id.diz", false},   {"bin/readme.txt", false},     {"bin/agreement.txt", false},
    {"bin/unzorvex2", false},     {"bin/HomePage.url", false},   {"bin/zorvex2", true},
    {"Help", true},               {"bin/libOrvalis2.so", true},  {"bin/libTapmark2.so", true},
    {"bin/Zorvex2.ini", false},   {"bin/*.xml", false},          {"data/*.wav", false},
};
using recorder::kVersionBeta, recorder::kVersionFix, recorder::kVersionMajor, recorder::kVersionMinor;
constexpr const char* kMenuSuffixes[] = {"", "-help", "-readme", "-uninstall"};
// Where the menu entries of the program and its uninstaller are listed.
constexpr const char* kMenuCategories = "AudioVideo;Recorder;";

// The install question's strings: nothing installed, the same version, an older one (or one
// whose version cannot be read), a newer one. The last two name the installed version first.
constexpr int kAskNotInstalled = 108, kAskSame = 119, kAskOlderInstalled = 231, kAskNewerInstalled = 232;

// A manifest's version, "2.23.02.00" (the last number a beta's, 0 for a release).
struct Version {
    int major = 0, minor = 0, fix = 0, beta = 0;

    static std::optional<Version> Parse(const std::string& text) {
        Version version;
        int length = 0;
        if (std::sscanf(text.c_str(), "%d.%d.%d.%d%n", &version.major, &version.minor, &version.fix, &version.beta,
                        &length) != 4 ||
            size_t(length) != text.size())
            return std::nullopt;
        return version;
    }
    // A beta comes before the release of its number.
    auto Order() const { return std::tuple(major, minor, fix, beta == 0 ? INT_MAX : beta); }
    std::string Shown() const {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(fix) +
               (beta ? " Beta " + std::to_string(beta) : std::string());
    }
};

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

bool CopyToTemporary(const std::string& source, const std::string& target, std::string& temporary) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info{};
    std::string name = target + ".zx-XXXXXX";
    int out = -1;
    bool ok = fstat(in, &info) == 0 && S_ISREG(info.st_mode) && (out = mkstemp(name.data())) >= 0;
    char buffer[65536];
    ssize_t n = 0;
    while (ok && (n = read(in, buffer, sizeof buffer)) > 0) ok = platform::WriteAll(out, buffer, size_t(n));
    ok = ok && n == 0 && fchmod(out, info.st_mode & 0777) == 0 && fsync(out) == 0;
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok && out >= 0) unlink(name.c_str());
    if (ok) temporary = name;
    return ok;
}

std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern, bool recursive,
                                       const std::string& prefix = {}) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info{};
        if (lstat((folder + "/" + name).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode) && recursive) {
            for (auto& inner : MatchingFiles(folder + "/" + name, pattern, true, prefix + name + "/"))
                names.push_back(inner);
        } else if (S_ISREG(info.st_mode) && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
            names.push_back(prefix + name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

SelfInstaller::SelfInstaller(InstallUi& ui, bool asRoot) : ui_(ui), asRoot_(asRoot) {}

std::string SelfInstaller::installTitle() const { return ui_.String(148) + " (64 bit)"; }

std::string SelfInstaller::Format(const std::string& format, const std::vector<std::string>& arguments) {
    std::string text;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')) {
            if (next < arguments.size()) text += arguments[next++];
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string SelfInstaller::PreviousFolder() const {
    for (registry::Root root : {registry::Root::CurrentUser, registry::Root::LocalMachine}) {
        const std::string folder = RecorderRegistry::ReadRegistryString(root, kRecordsKey, "");
        if (!folder.empty()) return folder;
    }
    return InstallPaths(asRoot_).DefaultFolder();
}

int SelfInstaller::SelfInstall(const std::string& sourceBin, const std::optional<std::string>& target) {
    const std::string sourceRoot = InstallPaths::GetPathFolder(sourceBin);
    folder_ = PreviousFolder();
    if (target ? !PrepareUnattended(*target) : !ChooseInteractively(sourceRoot)) return 0;
    ui_.WaitForRunningRecorder();
    bool readmeCopied = false;
    bool copiedHere = false;
    std::vector<std::string> files;
    if (!SameFolder(folder_, sourceRoot)) {
        if (const char* archive = std::getenv("sfxname"); archive && !InstallPaths::GetPathFolder(archive).empty()) {
            std::string options;
            if (platform::ReadWholeFile(InstallPaths::GetPathFolder(archive) + "/Zorvex2.ini", options, 1 << 20))
                platform::WriteFileSafely(sourceBin + "/Zorvex2.ini", options);
        }
        std::string failed;
        if (!CopyFiles(sourceRoot, readmeCopied, files, failed)) {
            ui_.ShowError(ui_.String(165) + "\n" + failed, ui_.String(148));
            return 0;
        }
        copiedHere = true;
    } else {
        for (const InstallFile& file : kInstallFiles) {
            const std::string relative = file.path;
            const std::string folder = InstallPaths::GetPathFolder(relative);
            const bool tree = folder.empty();
            for (const std::string& name :
                 MatchingFiles(sourceRoot + "/" + (tree ? relative : folder),
                               tree ? "*" : relative.substr(folder.size() + 1), tree))
                files.push_back((tree ? relative : folder) + "/" + name);
        }
    }
    InstallManifest manifest{installTitle(), InstallManifest::VersionText(kVersionMajor, kVersionMinor, kVersionFix, kVersionBeta),
                             files};
    if (!manifest.Write(folder_)) {
        // Without its manifest the installation could not be removed: the files go again.
        if (copiedHere)
            for (const std::string& file : files) unlink((folder_ + "/" + file).c_str());
        ui_.ShowError(ui_.String(165) + "\n" + folder_ + "/" + InstallManifest::kFileName, ui_.String(148));
        return 0;
    }
    WriteRecords();
    RegisterServer();
    MakeLink();
    WriteMenuEntries(readmeCopied);
    return 1;
}

bool SelfInstaller::PrepareUnattended(const std::string& target) {
    if (target.rfind('-', 0) != 0 && target.size() >= 3) folder_ = target;
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    std::error_code error;
    if (!folder_.empty() && folder_[0] != '/') folder_ = std::filesystem::absolute(folder_, error).string();
    if (DesktopEntry::HasControlCharacter(folder_) || !platform::CreateFolders(folder_)) {
        ui_.ShowError(Format(ui_.String(176), {folder_}), "");
        return false;
    }
    allUsers_ = asRoot_;
    return true;
}

std::string SelfInstaller::InstallQuestion(const std::string& installed) const {
    const Version own{kVersionMajor, kVersionMinor, kVersionFix, kVersionBeta};
    std::vector<std::string> arguments = {std::to_string(own.major), std::to_string(own.minor), std::to_string(own.fix),
                                          own.beta ? " Beta " + std::to_string(own.beta) : std::string()};
    if (installed.empty()) return Format(ui_.String(kAskNotInstalled), arguments);
    const std::optional<Version> theirs = Version::Parse(installed);
    if (theirs && theirs->Order() == own.Order()) return Format(ui_.String(kAskSame), arguments);
    arguments.insert(arguments.begin(), theirs ? theirs->Shown() : installed);
    return Format(ui_.String(theirs && theirs->Order() > own.Order() ? kAskNewerInstalled : kAskOlderInstalled),
                  arguments);
}

bool SelfInstaller::ChooseInteractively(const std::string& sourceRoot) {
    if (!ui_.AskYesNo(InstallQuestion(InstallManifest::GetFileVersionText(folder_ + "/bin/zorvex2")), ui_.String(177)))
        return false;
    if (!ui_.RunAgreement(sourceRoot + "/bin/agreement.txt")) return false;
    bool allUsers = false;
    if (!ui_.ChooseFolder(folder_, allUsers)) return false;
    allUsers_ = allUsers && asRoot_;
    return true;
}

bool SelfInstaller::CopyFiles(const std::string& sourceRoot, bool& readmeCopied, std::vector<std::string>& copied,
                              std::string& failed) {
    std::vector<Staged> staged;
    bool ok = true;
    for (const InstallFile& file : kInstallFiles) {
        const size_t before = staged.size();
        const int count = StageEntry(sourceRoot, file.path, staged, failed);
        if (count < 0 || (file.essential && count == 0)) {
            if (failed.empty()) failed = sourceRoot + "/" + file.path;
            ok = false;
            break;
        }
        if (std::string(file.path) == "bin/readme.txt") readmeCopied = staged.size() > before;
    }
    for (const Staged& file : staged) {
        if (ok && rename(file.temporary.c_str(), file.target.c_str()) == 0) {
            copied.push_back(file.relative);
            continue;
        }
        if (ok) failed = file.target;
        ok = false;
        unlink(file.temporary.c_str());
    }
    return ok;
}

int SelfInstaller::StageEntry(const std::string& sourceRoot, const std::string& pattern, std::vector<Staged>& staged,
                              std::string& failed) {
    const std::string folder = InstallPaths::GetPathFolder(pattern);
    if (pattern.find('*') == std::string::npos && !folder.empty()) {
        // A single file that the source does not have is left out; one that is there is copied.
        if (access((sourceRoot + "/" + pattern).c_str(), F_OK) != 0) return 0;
        if (!StageOne(sourceRoot, pattern, staged)) {
            failed = folder_ + "/" + pattern;
            return -1;
        }
        return 1;
    }
    const bool tree = folder.empty();
    const std::string base = tree ? pattern : folder;
    int count = 0;
    for (const std::string& name :
         MatchingFiles(sourceRoot + "/" + base, tree ? "*" : pattern.substr(folder.size() + 1), tree)) {
        if (!StageOne(sourceRoot, base + "/" + name, staged)) {  // stops at the first failure
            failed = folder_ + "/" + base + "/" + name;
            return -1;
        }
        ++count;
    }
    return count;
}

bool SelfInstaller::StageOne(const std::string& sourceRoot, const std::string& relative, std::vector<Staged>& staged) {
    const std::string target = folder_ + "/" + relative;
    std::string temporary;
    if (!platform::CreateFolders(InstallPaths::GetPathFolder(target)) ||
        !CopyToTemporary(sourceRoot + "/" + relative, target, temporary))
        return false;
    staged.push_back({temporary, target, relative});
    return true;
}

void SelfInstaller::WriteRecords() const {
    registry::RegistryKey key;
    const registry::Root root = asRoot_ ? registry::Root::LocalMachine : registry::Root::CurrentUser;
    if (key.create(root, kRecordsKey) != registry::kSuccess) return;
    key.setString("", folder_);
    key.setString("ExePath", folder_ + "/bin/zorvex2");
}

void SelfInstaller::RegisterServer() const {
    platform::RunProgram({folder_ + "/bin/zorvex2", "-regonly"},
                         platform::TimeoutFromEnvironment("ZORVEX2_REGONLY_TIMEOUT_MS", std::chrono::seconds(20)));
}

void SelfInstaller::MakeLink() const {
    const std::string folder = InstallPaths(allUsers_).LinkFolder();
    if (!platform::CreateFolders(folder)) return;
    const std::string link = folder + "/zorvex2";
    const std::string temporary = link + ".zx-new";
    unlink(temporary.c_str());
    if (symlink((folder_ + "/bin/zorvex2").c_str(), temporary.c_str()) != 0) return;
    if (rename(temporary.c_str(), link.c_str()) != 0) unlink(temporary.c_str());
}

std::string SelfInstaller::MenuFile(const char* suffix, const InstallPaths& paths) const {
    return paths.MenuFolder() + "/" + InstallPaths::FileStem(installTitle()) + suffix + ".desktop";
}

void SelfInstaller::WriteMenuEntries(bool readmeCopied) const {
    const InstallPaths paths(allUsers_);
    if (!platform::CreateFolders(paths.MenuFolder())) return;
    const std::string bin = folder_ + "/bin/";
    // The program starts through its link when there is one: GLib refuses an Exec program
    // whose path holds "%" (it looks for the file before undoing the "%%").
    const std::string link = paths.LinkFolder() + "/zorvex2";
    struct stat info{};
    const bool linked = lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    if (auto exec = DesktopEntry::ExecLine({linked ? link : bin + "zorvex2"}))
        platform::WriteFileSafely(MenuFile("", paths), DesktopEntry::Application(ui_.String(148), *exec, kMenuCategories));
    const std::string help = folder_ + "/Help/Zorvex2/html/Screen_Area.html";
    platform::WriteFileSafely(MenuFile("-help", paths), DesktopEntry::Link(ui_.String(158), DesktopEntry::FileUrl(help)));
    if (readmeCopied)
        platform::WriteFileSafely(MenuFile("-readme", paths),
                                  DesktopEntry::Link(ui_.String(159), DesktopEntry::FileUrl(bin + "readme.txt")));
    if (auto exec = DesktopEntry::ExecLine({bin + "unzorvex2"}))
        platform::WriteFileSafely(MenuFile("-uninstall", paths), DesktopEntry::Application(ui_.String(161), *exec, kMenuCategories));
}

int SelfInstaller::SelfUninstall() {
    for (bool allUsers : {true, false}) {
        if (allUsers && !asRoot_) continue;
        const InstallPaths paths(allUsers);
        for (const char* suffix : kMenuSuffixes) unlink(MenuFile(suffix, paths).c_str());
        const std::string link = paths.LinkFolder() + "/zorvex2";
        struct stat info{};
        if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) unlink(link.c_str());
    }
    unlink((InstallPaths(false).ServiceFolder() + "/" + InstallPaths::kServiceFileName).c_str());
    RemoveRegistryEntries("Marrowvinch", ui_.String(148));
    return 1;
}

void SelfInstaller::RemoveRegistryEntries(const std::string& maker, const std::string& product) {
    using registry::RegistryKey;
    using registry::Root;
    const std::string makerKey = "SOFTWARE\\" + maker;
    const std::string productKey = makerKey + "\\" + product;
    RegistryKey::deleteKey(Root::LocalMachine, productKey + "\\Version");
    RegistryKey::deleteKey(Root::LocalMachine, productKey + "\\1.3");
    RegistryKey::deleteKey(Root::CurrentUser, productKey);
    for (Root root : {Root::LocalMachine, Root::CurrentUser}) {
        RegistryKey key;
        if (root == Root::LocalMachine && key.open(root, productKey) == registry::kSuccess &&
            key.subKeyNames().empty()) {
            key.close();
            RegistryKey::deleteKey(root, productKey);
        }
        key.close();
        if (key.open(root, makerKey) == registry::kSuccess && key.subKeyNames().empty()) {
            key.close();
            RegistryKey::deleteKey(root, makerKey);
        }
    }
    RegistryKey::deleteKey(Root::LocalMachine, kRecordsKey);
}

int SelfInstaller::ProbeFolder(const std::string& folder) {
    if (DesktopEntry::HasControlCharacter(folder) || !platform::CreateFolders(folder)) return 163;
    std::string probe = folder + "/ZRXXXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return 164;
    close(fd);
    unlink(probe.c_str());
    return 0;
}
