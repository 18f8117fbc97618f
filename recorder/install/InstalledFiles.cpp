#include "recorder/install/InstalledFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "recorder/install/InstallManifest.h"
#include "recorder/install/InstallPaths.h"

int InstalledFiles::Remove(const std::string& folder) {
    InstallManifest manifest;
    if (!manifest.Read(folder)) return -1;
    int removed = 0;
    std::set<std::string, std::greater<>> folders;  // deepest first
    for (const std::string& relative : manifest.files) {
        if (!InstallManifest::IsInside(folder, relative)) {
            std::fprintf(stderr, "unzorvex2: refused manifest line \"%s\"\n", relative.c_str());
            continue;
        }
        const std::string path = folder + "/" + relative;
        struct stat info{};
        if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        if (unlink(path.c_str()) == 0) ++removed;
        for (std::string parent = InstallPaths::GetPathFolder(relative); !parent.empty();
             parent = InstallPaths::GetPathFolder(parent))
            folders.insert(parent);
    }
    unlink((folder + "/" + InstallManifest::kFileName).c_str());
    for (const std::string& relative : folders) rmdir((folder + "/" + relative).c_str());
    rmdir(folder.c_str());
    return removed;
}
