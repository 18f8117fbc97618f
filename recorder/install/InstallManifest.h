#pragma once
// The installation's manifest, "Zorvex2.manifest" in the installation folder: the title, the
// version ("2.23.02.00") and every file the installation put into the folder, one a line,
// relative to it:
//   Title: Zorvex2 (64 bit)
//   Version: 2.23.02.00
//   File: bin/zorvex2
// Any thread.
#include <string>
#include <vector>

struct InstallManifest {
    static constexpr const char* kFileName = "Zorvex2.manifest";

    std::string title;
    std::string version;
    std::vector<std::string> files;

    // Written safely; false on failure.
    bool Write(const std::string& folder) const;
    // False when the folder holds no readable manifest.
    bool Read(const std::string& folder);

    // The version of an installed program: the manifest of the installation holding it
    // (its folder's parent); empty when there is none.
    static std::string GetFileVersionText(const std::string& programPath);
    // "%d.%02d.%02d.%02d"
    static std::string VersionText(int major, int minor, int fix, int build);

    // True when a manifest line names a file inside `folder`: not absolute, no ".."
    // component, and no folder on the way that is a symbolic link (leading elsewhere).
    static bool IsInside(const std::string& folder, const std::string& relative);
};
