#include "platform/ProcWalker.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace platform {
namespace {

// A decimal process id or descriptor number; -1 for anything else.
long ParseNumber(const char* text) {
    if (!*text) return -1;
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        if (value > 0x7FFFFFFF) return -1;
    }
    return value;
}

std::string ReadLink(const std::string& path) {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return {};
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

bool ReadSmallFile(const std::string& path, std::string& text, size_t limit = 1 << 20) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.clear();
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > limit) break;
    }
    return true;
}

std::string FileName(std::string path) {
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Resolved(const std::string& path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

ProcWalker::ProcWalker(std::string procRoot) : root_(std::move(procRoot)) {}

std::string ProcWalker::entry(pid_t pid) const { return root_ + "/" + std::to_string(pid); }

std::vector<pid_t> ProcWalker::processIds() const {
    std::vector<pid_t> ids;
    if (DIR* dir = ::opendir(root_.c_str())) {
        while (dirent* item = ::readdir(dir)) {
            long id = ParseNumber(item->d_name);
            if (id > 0) ids.push_back(static_cast<pid_t>(id));
        }
        ::closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool ProcWalker::exists(pid_t pid) const { return pid > 0 && ::access(entry(pid).c_str(), F_OK) == 0; }

std::optional<std::vector<std::string>> ProcWalker::openFiles(pid_t pid) const {
    std::string folder = entry(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::pair<long, std::string>> descriptors;
    while (dirent* item = ::readdir(dir)) {
        long fd = ParseNumber(item->d_name);
        if (fd < 0) continue;
        std::string target = ReadLink(folder + "/" + item->d_name);
        if (!target.empty()) descriptors.emplace_back(fd, std::move(target));  // closed meanwhile: skipped
    }
    ::closedir(dir);
    std::sort(descriptors.begin(), descriptors.end());
    std::vector<std::string> files;
    for (auto& descriptor : descriptors) files.push_back(std::move(descriptor.second));
    return files;
}

std::optional<std::vector<std::string>> ProcWalker::mappedFiles(pid_t pid) const {
    std::string text;
    if (!ReadSmallFile(entry(pid) + "/maps", text, 64u << 20)) return std::nullopt;
    // address perms offset dev inode [path]; the path may hold blanks.
    std::vector<std::string> files;
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t at = 0;
        for (int field = 0; field < 5 && at != std::string::npos; ++field) {
            at = line.find_first_not_of(' ', at);
            if (at != std::string::npos) at = line.find(' ', at);
        }
        if (at == std::string::npos) continue;
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos || line[at] != '/') continue;  // anonymous, [heap], [stack], ...
        std::string path = line.substr(at);
        if (seen.insert(path).second) files.push_back(std::move(path));
    }
    return files;
}

// "pid (comm) state ppid ...": the name may hold blanks and parentheses, so the fields are
// found after the last ')'. Points at the state letter; null when the entry cannot be read.
const char* ProcWalker::statFields(pid_t pid, std::string& text) const {
    if (!ReadSmallFile(entry(pid) + "/stat", text, 64 * 1024)) return nullptr;
    size_t close = text.rfind(')');
    if (close == std::string::npos) return nullptr;
    const char* p = text.c_str() + close + 1;
    while (*p == ' ') ++p;
    return *p ? p : nullptr;
}

bool ProcWalker::hasEnded(pid_t pid) const {
    if (pid <= 0) return true;
    std::string text;
    const char* state = statFields(pid, text);
    if (!state) return !exists(pid);
    return *state == 'Z' || *state == 'X';
}

std::optional<pid_t> ProcWalker::parentPid(pid_t pid) const {
    std::string text;
    const char* p = statFields(pid, text);
    if (!p) return std::nullopt;
    ++p;  // the state letter
    char* after = nullptr;
    long parent = std::strtol(p, &after, 10);
    if (after == p || parent < 0) return std::nullopt;
    return static_cast<pid_t>(parent);
}

std::string ProcWalker::executablePath(pid_t pid) const { return ReadLink(entry(pid) + "/exe"); }

std::string ProcWalker::executableName(pid_t pid) const {
    std::string path = executablePath(pid);
    if (!path.empty()) return FileName(path);
    std::string text;
    if (ReadSmallFile(entry(pid) + "/cmdline", text, 64 * 1024) && !text.empty()) {
        std::string first = text.substr(0, text.find('\0'));
        if (!first.empty()) return FileName(first);
    }
    if (ReadSmallFile(entry(pid) + "/comm", text, 4096)) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }
    return {};
}

std::vector<pid_t> ProcWalker::processesWithOpenFile(const std::string& path) const {
    std::string wanted = Resolved(path);
    std::vector<pid_t> users;
    for (pid_t pid : processIds()) {
        auto files = openFiles(pid);
        if (files && std::find(files->begin(), files->end(), wanted) != files->end()) users.push_back(pid);
    }
    return users;
}

std::vector<pid_t> ProcWalker::processesMapping(const std::string& path) const {
    std::string wanted = Resolved(path);
    std::vector<pid_t> users;
    for (pid_t pid : processIds()) {
        auto files = mappedFiles(pid);
        if (files && std::find(files->begin(), files->end(), wanted) != files->end()) users.push_back(pid);
    }
    return users;
}

}  // namespace platform
