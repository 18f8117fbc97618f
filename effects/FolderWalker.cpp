#include "effects/FolderWalker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/FolderListing.h"

namespace {

class TreeWalk {
public:
    TreeWalk(const std::string& realRoot, int maxDepth, const FolderWalker::Visitor& visitor)
        : realRoot_(realRoot), maxDepth_(maxDepth), visitor_(visitor) {}

    bool Folder(const std::string& folder, int depth) {
        if (depth > maxDepth_)
            return Failed(folder, "folders nested more than " + std::to_string(maxDepth_) + " deep; not searched");
        if (!visited_.Enter(folder)) {
            Tell({folder, FolderWalker::LeftOut::kSeenFolder, {}, true});
            return true;
        }
        std::vector<FolderItem> items;
        std::vector<std::string> others;
        std::string error;
        if (!ListFolderItems(folder, items, error, &others)) return Failed(folder, error);
        open_.push_back(GetFolderIdentity(folder).value_or(FolderIdentity{}));
        for (const std::string& name : others) Tell(Other(folder + "/" + name));
        bool complete = true;
        for (const FolderItem& item : items) {
            const std::string path = folder + "/" + item.name;
            struct stat info;
            if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                Link(path, item.isFolder);
                continue;
            }
            if (!item.isFolder) {
                if (visitor_.file) visitor_.file(path);
                continue;
            }
            complete = Folder(path, depth + 1) && complete;
        }
        open_.pop_back();
        if (visitor_.leave) visitor_.leave(folder);
        return complete;
    }

private:
    void Link(const std::string& path, bool toFolder) {
        const std::string target = FolderWalker::ResolvedPath(path);
        if (target.empty()) return Tell({path, FolderWalker::LeftOut::kNowhere, {}, false});
        if (!FolderWalker::IsInside(target, realRoot_)) return Tell({path, FolderWalker::LeftOut::kLinkOutside, target, toFolder});
        if (!toFolder) {
            if (visitor_.file) visitor_.file(path);
            return;
        }
        const std::optional<FolderIdentity> identity = GetFolderIdentity(target);
        const bool holds = identity && std::find(open_.begin(), open_.end(), *identity) != open_.end();
        Tell({path, holds ? FolderWalker::LeftOut::kLinkToHolder : FolderWalker::LeftOut::kLinkToFolder, target, true});
    }

    // An item the listing left out as neither file nor folder.
    FolderWalker::LeftOutItem Other(const std::string& path) const {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {path, FolderWalker::LeftOut::kOther, {}, false};
        const std::string target = FolderWalker::ResolvedPath(path);
        if (target.empty()) return {path, FolderWalker::LeftOut::kNowhere, {}, false};
        if (!FolderWalker::IsInside(target, realRoot_)) return {path, FolderWalker::LeftOut::kLinkOutside, target, false};
        return {path, FolderWalker::LeftOut::kOther, target, false};
    }

    void Tell(const FolderWalker::LeftOutItem& item) const {
        if (visitor_.leftOut) visitor_.leftOut(item);
    }

    bool Failed(const std::string& folder, const std::string& error) const {
        if (visitor_.failed) visitor_.failed(folder, error);
        return false;
    }

    const std::string realRoot_;
    const int maxDepth_;
    const FolderWalker::Visitor& visitor_;
    VisitedFolders visited_;
    std::vector<FolderIdentity> open_;  // the folders being walked, the innermost last
};

}  // namespace

bool FolderWalker::Walk(const std::string& root, int maxDepth, const Visitor& visitor) {
    const std::string realRoot = ResolvedPath(root);
    struct stat info;
    if (realRoot.empty() || ::stat(realRoot.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (visitor.failed) visitor.failed(root, realRoot.empty() ? std::strerror(errno) : "not a folder");
        return false;
    }
    return TreeWalk(realRoot, maxDepth, visitor).Folder(root, 0);
}

std::string FolderWalker::Describe(const LeftOutItem& item, const std::string& rootName) {
    switch (item.what) {
    case LeftOut::kLinkToFolder:
        return "a link to " + item.target + ", a folder searched at its own place";
    case LeftOut::kLinkToHolder:
        return "a link to " + item.target + ", a folder that holds it";
    case LeftOut::kLinkOutside:
        return "a link to " + item.target + ", outside " + rootName;
    case LeftOut::kNowhere:
        return "a link that leads nowhere or into a loop";
    case LeftOut::kSeenFolder:
        return "a folder met before (mounted inside itself)";
    case LeftOut::kOther:
        break;
    }
    struct stat info;
    if (!item.target.empty()) return "a link to " + item.target + ", which is neither a file nor a folder";
    if (::lstat(item.path.c_str(), &info) != 0) return std::string("gone (") + std::strerror(errno) + ")";
    const char* kind = S_ISFIFO(info.st_mode)   ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                         : "something";
    return std::string(kind) + ", neither a file nor a folder";
}

std::string FolderWalker::ResolvedPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
}

bool FolderWalker::IsInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/" || path == folder) return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}
