#pragma once
// Package files are written whole or not at all, like every file of the program, but through
// temporary files of their own: a package takes hundreds of megabytes, and a write killed
// half-way must not leave them in the user's folder for good. A temporary package lies beside
// its package, is named ".pzf-packing-" and twelve letters or digits, and is a locked temporary
// file (platform/LockedTemporaryFile): locked by its writer and marked as the program's own from
// before it has its name until it is renamed over the package or removed. A file of that name
// that carries the mark and nobody holds locked was therefore left by a writer that died, and
// the next package written into its folder removes it; one a live writer holds (another
// compile into the same folder, stopped or not) is kept, and so is a user's file of a
// look-alike name.
//
// Any thread may call these; nothing is shared between calls but the file system and the
// test seams.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace packagefile {

inline constexpr std::string_view kTemporaryPrefix = ".pzf-packing-";
constexpr size_t kTemporaryUniqueChars = 12;

// Replaces the package `path` with `bytes` through a locked temporary package beside it, after
// removing what writers that died left in that folder. The new file keeps the mode of the
// regular file it replaces, else gets 0644 less the umask. False, with the reason in *error
// when given, when it could not be written: `path` is then as it was, and no temporary stays.
bool Write(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Removes from `folder` the temporary packages that no live writer holds: regular files of the
// name above, owned by this user, marked by their writer. Returns how many were removed.
int RemoveAbandoned(const std::string& folder);

namespace testing {
// Makes the next `count` writes fail half-way through their temporary package, as a full disk
// would.
void FailNextWrites(int count);
// Runs `hook` in the next write, once, between making its temporary package and locking it:
// the moment another process's clean-up meets a write that is only starting.
void BeforeNextLock(std::function<void()> hook);
}  // namespace testing

}  // namespace packagefile
