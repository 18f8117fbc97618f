#include "effects/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

std::vector<FolderItem> ListFolderItems(const std::string& folder) {
    std::vector<FolderItem> items;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return items;
    while (dirent* entry = ::readdir(directory.get())) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden items
        struct stat info;
        if (::stat((folder + "/" + name).c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) items.push_back({name, true});
        else if (S_ISREG(info.st_mode)) items.push_back({name, false});
    }
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
    return items;
}

std::optional<FolderIdentity> GetFolderIdentity(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity(uint64_t(info.st_dev), uint64_t(info.st_ino));
}
