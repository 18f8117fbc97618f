#pragma once
// Folder listings as the effects read them: in name order (byte order of the UTF-8 names),
// hidden items (names starting with a dot) left out. Symbolic links count as what they point
// to; callers that descend use FolderIdentity to never enter the same folder twice.
// Any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct FolderItem {
    std::string name;
    bool isFolder = false;
};

// Empty when the folder cannot be listed. Broken links and special files are left out.
std::vector<FolderItem> ListFolderItems(const std::string& folder);
// The same, but false with the reason in `error` when the folder cannot be listed or an item in
// it cannot be looked at (a folder that may be read but not searched). `others`, when given,
// gets the names of the items left out as neither file nor folder (pipes, devices, sockets,
// links that lead nowhere or into a loop), in name order.
bool ListFolderItems(const std::string& folder, std::vector<FolderItem>& items, std::string& error,
                     std::vector<std::string>* others = nullptr);

// Device and inode of a folder (after links), nothing when it cannot be read.
using FolderIdentity = std::pair<uint64_t, uint64_t>;
std::optional<FolderIdentity> GetFolderIdentity(const std::string& folder);

// The folders already entered by one walk.
class VisitedFolders {
public:
    // True the first time a folder is entered; false when it was seen (a link loop) or unreadable.
    bool Enter(const std::string& folder) {
        std::optional<FolderIdentity> identity = GetFolderIdentity(folder);
        return identity && seen_.insert(*identity).second;
    }

private:
    std::set<FolderIdentity> seen_;
};
