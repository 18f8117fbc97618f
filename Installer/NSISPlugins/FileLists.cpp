#include "Installer/NSISPlugins/FileLists.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Installer/NSISPlugins/InstallLog.h"
#include "platform/SafeFile.h"
#include "platform/Utf16.h"

namespace fs = std::filesystem;

namespace filelists {
namespace {

std::string Resolve(const std::string& folder, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return folder + "/" + path;
}

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsSafeRelativeLine(const std::string& line) {
    if (!line.empty() && line[0] == '/') return false;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find('/', start);
        if (end == std::string::npos) end = line.size();
        if (line.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// The entry's folder, with links resolved, must lie inside the listed folder.
bool StaysInside(const std::string& folder, const std::string& fullPath) {
    std::error_code error;
    fs::path base = fs::canonical(folder, error);
    if (error) return false;
    fs::path parent = fs::weakly_canonical(fs::path(fullPath).parent_path(), error);
    if (error) return false;
    auto mismatch = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
    return mismatch.first == base.end();
}

void LogRefusedLine(const std::string& line) {
    std::fprintf(stderr, "DeleteFilesInList: refused '%s'\n", line.c_str());
    InstallLog log;
    if (log.OpenDefault()) log.Write("DeleteFilesInList: refused '%s'\n", line.c_str());
}

}  // namespace

std::vector<std::string> ReadListFile(const std::string& path, bool* opened) {
    std::string bytes;
    bool ok = platform::ReadWholeFile(path, bytes, size_t(256) << 20);
    if (opened) *opened = ok;
    std::vector<std::string> lines;
    if (!ok) return lines;
    std::u16string text = platform::FromUtf16LeBytes(bytes);
    size_t start = 0;
    for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(WithSlashes(platform::ToUtf8(text.substr(start, end - start))));
    return lines;
}

void CollectFiles(const std::string& folder, std::vector<std::string>& paths) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.rfind("..", 0) == 0) continue;
        std::string full = folder + "/" + name;
        if (entry.is_directory(error) && !entry.is_symlink(error)) CollectFiles(full, paths);
        paths.push_back(full);
    }
}

bool WriteFilesList(const std::string& folder, const std::string& outputList, const std::string& exclusionList) {
    std::vector<std::string> exclusions = ReadListFile(Resolve(folder, exclusionList));
    std::vector<std::string> paths;
    CollectFiles(folder, paths);
    std::u16string list;
    for (const std::string& path : paths) {
        std::string relative = path.substr(folder.size() + 1);
        bool excluded = std::any_of(exclusions.begin(), exclusions.end(), [&](const std::string& line) {
            return !line.empty() && relative.compare(0, line.size(), line) == 0;
        });
        if (!excluded) list += platform::ToUtf16(relative) + u"\r\n";
    }
    return platform::WriteFileSafely(Resolve(folder, outputList), platform::ToUtf16LeBytes(list));
}

bool DeleteListedFiles(const std::string& folder, const std::string& listPath) {
    bool opened = false;
    // The listed folder is not made current here: a relative list path is the caller's.
    std::vector<std::string> lines = ReadListFile(listPath, &opened);
    if (!opened) return false;
    std::vector<std::string> retry;
    for (const std::string& line : lines) {
        std::string full = folder + "/" + line;
        if (!IsSafeRelativeLine(line) || !StaysInside(folder, full)) {
            LogRefusedLine(line);
            continue;
        }
        struct stat status {};
        if (::lstat(full.c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            if (::rmdir(full.c_str()) != 0) retry.push_back(full);
        } else {
            ::unlink(full.c_str());
        }
    }
    for (const std::string& full : retry) ::rmdir(full.c_str());
    return true;
}

}  // namespace filelists
