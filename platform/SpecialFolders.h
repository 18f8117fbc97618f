#pragma once
// The folders of the XDG base-directory rules, and the program's own folder. Paths are
// returned without a trailing slash and are not created. Any thread may call these.
#include <string>

namespace platform {

std::string HomeFolder();
// Roaming application data: $XDG_DATA_HOME, default ~/.local/share.
std::string DataFolder();
// Local application data (logs live here): $XDG_STATE_HOME, default ~/.local/state.
std::string StateFolder();
// Configuration: $XDG_CONFIG_HOME, default ~/.config.
std::string ConfigFolder();
// Cache: $XDG_CACHE_HOME, default ~/.cache.
std::string CacheFolder();
// Per-user runtime folder: $XDG_RUNTIME_DIR, or "" when it is not set.
std::string RuntimeFolder();
// Temporary files: $TMPDIR, default /tmp.
std::string TempFolder();
// The folder holding the running executable (/proc/self/exe, read once). Any thread.
std::string ExecutableFolder();

// Creates the folder and its parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

}  // namespace platform
