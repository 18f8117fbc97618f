#pragma once
// Removal of an installation's files: exactly those its manifest lists, then the manifest,
// then the folders left empty. A line that is absolute, holds "..", or passes through a
// symbolic link is refused with a line on standard error, and nothing of it is deleted.
// Any thread.
#include <string>

class InstalledFiles {
public:
    // The number of files removed; -1 when the folder holds no manifest.
    static int Remove(const std::string& folder);
};
