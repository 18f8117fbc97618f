#pragma once
// One walk of a folder tree as the effects search it: depth first, each folder's items in name
// order (FolderListing's rules), a sub-folder walked where it is met. The walk stays in the
// tree it was started on: a link to a folder is never followed (one inside the tree leads to a
// folder walked at its own place, one outside it to what is not the tree's), nor a link to a
// file outside the tree; what is left out is handed to the visitor with what it is, so that no
// pipe is opened and no other file system is searched.
//
// No state between walks; any thread.
#include <functional>
#include <string>

class FolderWalker {
public:
    enum class LeftOut {
        kLinkToFolder,  // a link to a folder of the tree that does not hold it
        kLinkToHolder,  // a link to a folder that holds it (a loop)
        kLinkOutside,   // a link to a file or folder outside the tree
        kNowhere,       // a link that leads nowhere or into a loop of links
        kOther,         // neither file nor folder (a pipe, a socket, a device), or a link to one
        kSeenFolder,    // a folder met again (a file system mounted inside itself)
    };
    struct LeftOutItem {
        std::string path;    // as the walk met it: the start's path and the names below it
        LeftOut what;
        std::string target;  // where a link leads, links resolved; empty when it leads nowhere
        bool folder = false; // the link leads to a folder
    };
    struct Visitor {
        // A file of the tree, or a link to one.
        std::function<void(const std::string& path)> file;
        // Once a folder's items and sub-folders are walked (sub-folders before their parent).
        std::function<void(const std::string& folder)> leave;
        std::function<void(const LeftOutItem& item)> leftOut;
        // A folder not walked: it cannot be listed, or lies deeper than the walk goes.
        std::function<void(const std::string& folder, const std::string& error)> failed;
    };

    // Walks `root`, going at most `maxDepth` folders below it. False when any folder was not
    // walked (the visitor was told), or the root is no folder.
    static bool Walk(const std::string& root, int maxDepth, const Visitor& visitor);

    // What the item is, as a line tells it; `rootName` names the tree ("the source folder").
    static std::string Describe(const LeftOutItem& item, const std::string& rootName);

    // The path with every link resolved; empty when it leads nowhere.
    static std::string ResolvedPath(const std::string& path);
    // Whether the resolved `path` is the resolved `folder` or lies below it.
    static bool IsInside(const std::string& path, const std::string& folder);
};
