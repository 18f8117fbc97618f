#include "effects/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// With `strict`, an item that cannot be looked at fails the listing; else it is left out.
bool List(const std::string& folder, std::vector<FolderItem>& items, std::string& error, bool strict,
          std::vector<std::string>* others) {
    items.clear();
    if (others) others->clear();
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) {
        error = std::string("cannot be listed (") + std::strerror(errno) + ")";
        return false;
    }
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(directory.get());
        if (!entry) break;
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden items
        struct stat info;
        if (::stat((folder + "/" + name).c_str(), &info) != 0) {
            // A broken link or a link loop is left out; anything else leaves the listing unknown.
            if (!strict || errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
                if (others) others->push_back(name);
                continue;
            }
            error = name + " cannot be looked at (" + std::strerror(errno) + ")";
            return false;
        }
        if (S_ISDIR(info.st_mode)) items.push_back({name, true});
        else if (S_ISREG(info.st_mode)) items.push_back({name, false});
        else if (others) others->push_back(name);
    }
    if (errno != 0) {
        error = std::string("cannot be listed (") + std::strerror(errno) + ")";
        return false;
    }
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    if (others) std::sort(others->begin(), others->end());
    return true;
}

}  // namespace

bool ListFolderItems(const std::string& folder, std::vector<FolderItem>& items, std::string& error,
                     std::vector<std::string>* others) {
    return List(folder, items, error, true, others);
}

std::vector<FolderItem> ListFolderItems(const std::string& folder) {
    std::vector<FolderItem> items;
    std::string error;
    if (!List(folder, items, error, false, nullptr)) items.clear();
    return items;
}

std::optional<FolderIdentity> GetFolderIdentity(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity(uint64_t(info.st_dev), uint64_t(info.st_ino));
}
