#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string value = Env(variable);
    if (!value.empty() && value[0] == '/') return StripTrailingSlash(value);
    return HomeFolder() + "/" + fallbackUnderHome;
}

}  // namespace

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return StripTrailingSlash(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string CacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string RuntimeFolder() {
    std::string value = Env("XDG_RUNTIME_DIR");
    return (!value.empty() && value[0] == '/') ? StripTrailingSlash(value) : std::string();
}

std::string TempFolder() {
    std::string value = Env("TMPDIR");
    return (!value.empty() && value[0] == '/') ? StripTrailingSlash(value) : std::string("/tmp");
}

std::string ExecutableFolder() {
    // The program's file does not move while it runs; skins ask for it once per picture.
    static const std::string folder = [] {
        std::error_code error;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string(".") : exe.parent_path().string();
    }();
    return folder;
}

bool CreateFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

}  // namespace platform
