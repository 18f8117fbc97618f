#include "recorder/install/InstallManifest.h"

#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "platform/SafeFile.h"

bool InstallManifest::Write(const std::string& folder) const {
    std::string text = "Title: " + title + "\nVersion: " + version + "\n";
    for (const std::string& file : files) text += "File: " + file + "\n";
    return platform::WriteFileSafely(folder + "/" + kFileName, text);
}

bool InstallManifest::Read(const std::string& folder) {
    std::string text;
    if (!platform::ReadWholeFile(folder + "/" + kFileName, text, 1 << 20)) return false;
    std::istringstream lines(text);
    std::string line;
    files.clear();
    while (std::getline(lines, line)) {
        if (line.rfind("Title: ", 0) == 0) title = line.substr(7);
        else if (line.rfind("Version: ", 0) == 0) version = line.substr(9);
        else if (line.rfind("File: ", 0) == 0) files.push_back(line.substr(6));
    }
    return true;
}

std::string InstallManifest::GetFileVersionText(const std::string& programPath) {
    const size_t slash = programPath.find_last_of('/');
    const std::string bin = slash == std::string::npos ? "." : programPath.substr(0, slash);
    InstallManifest manifest;
    return manifest.Read(bin + "/..") ? manifest.version : std::string();
}

std::string InstallManifest::VersionText(int major, int minor, int fix, int build) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%02d.%02d", major, minor, fix, build);
    return text;
}

bool InstallManifest::IsInside(const std::string& folder, const std::string& relative) {
    if (relative.empty() || relative[0] == '/') return false;
    std::string path = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part == "..") return false;
        path += "/" + part;
        struct stat info{};
        // A link as the last part is removed itself; one on the way would lead elsewhere.
        const bool onTheWay = end < relative.size();
        if (onTheWay && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
        start = end + 1;
    }
    return true;
}
