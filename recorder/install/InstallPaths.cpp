#include "recorder/install/InstallPaths.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/SpecialFolders.h"

bool InstallPaths::IsRoot() { return geteuid() == 0; }

std::string InstallPaths::SystemPrefix() {
    const char* prefix = std::getenv("PELZORA_SYSTEM_PREFIX");
    return prefix ? prefix : "";
}

std::string InstallPaths::GetPathFolder(const std::string& path) {
    std::string trimmed = path;
    if (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

std::string InstallPaths::FileStem(const std::string& title) {
    std::string stem;
    for (unsigned char c : title) {
        if (std::isalnum(c)) stem += static_cast<char>(std::tolower(c));
        else if (!stem.empty() && stem.back() != '-') stem += '-';
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return stem;
}

std::string InstallPaths::DefaultFolder() const {
    return allUsers_ ? SystemPrefix() + "/opt/zorvex2" : platform::HomeFolder() + "/.local/lib/zorvex2";
}

std::string InstallPaths::LinkFolder() const {
    return allUsers_ ? SystemPrefix() + "/usr/local/bin" : platform::HomeFolder() + "/.local/bin";
}

std::string InstallPaths::MenuFolder() const {
    return allUsers_ ? SystemPrefix() + "/usr/share/applications" : platform::DataFolder() + "/applications";
}

std::string InstallPaths::ServiceFolder() const {
    return allUsers_ ? SystemPrefix() + "/usr/share/dbus-1/services" : platform::DataFolder() + "/dbus-1/services";
}
