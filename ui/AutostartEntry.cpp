#include "ui/AutostartEntry.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DesktopEntry.h"
#include "platform/SafeFile.h"
#include "platform/SpecialFolders.h"

namespace {

constexpr const char* kFolder = "/autostart";
constexpr const char* kFileName = "/pelzora.desktop";

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

std::string AutostartEntry::Path() { return platform::ConfigFolder() + kFolder + kFileName; }

bool AutostartEntry::Exists() {
    struct stat info {};
    if (stat(Path().c_str(), &info) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR;
}

std::string AutostartEntry::Contents(const std::string& program) {
    const auto exec = DesktopEntry::ExecLine({program, "--silent"});
    if (!exec) return {};
    return DesktopEntry::Application("Pelzora", *exec, "");
}

bool AutostartEntry::Write(const std::string& program, std::string* error) {
    const std::string contents = Contents(program);
    if (contents.empty()) {
        SetError(error, "the program's path cannot be written in a start entry");
        return false;
    }
    const std::string folder = platform::ConfigFolder() + kFolder;
    if (!platform::CreateFolders(folder)) {
        SetError(error, "the folder " + folder + " cannot be created");
        return false;
    }
    return platform::WriteFileSafely(Path(), contents, error);
}

bool AutostartEntry::Remove(std::string* error) {
    if (unlink(Path().c_str()) == 0 || errno == ENOENT) return true;
    SetError(error, std::strerror(errno));
    return false;
}
