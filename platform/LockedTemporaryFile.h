#pragma once
// A file written under a temporary name beside the file it is to become (or beside what it
// serves), and the sweep that removes such files once their writer died. The name is a
// prefix and random letters or digits, new (never a file or a link that was there). The file
// is locked (flock) by its writer for as long as it has that name, and it carries a mark of
// the program's own, an extended attribute naming the file: the file gets its name only once
// it is locked and marked (made without a name and linked in), so no moment shows it under
// its name unlocked, empty or not.
//
// The sweep removes a file only when all of this says it is one a writer left: its name has
// the caller's pattern, it is a regular file of this user with one link, reached without
// following a link, it carries the mark with its own name, and nobody holds its lock. What it
// cannot tell (a file system without extended attributes, a user's file of a look-alike name,
// a copy under another name) is kept.
//
// Threads: an object is used by one thread at a time; any thread may sweep.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class LockedTemporaryFile {
public:
    LockedTemporaryFile() = default;
    // Removes the file while it has its temporary name, then lets its lock go.
    ~LockedTemporaryFile() { Remove(); }
    LockedTemporaryFile(const LockedTemporaryFile&) = delete;
    LockedTemporaryFile& operator=(const LockedTemporaryFile&) = delete;

    // Makes the new empty file `folder`/`prefix` followed by `randomChars` letters or digits,
    // locked and marked, with `mode` less the umask (as the kernel applies it to any new file).
    // 0, or the errno of the failure (nothing is left then).
    int Make(const std::string& folder, const std::string& prefix, size_t randomChars, unsigned mode);
    // The open descriptor (read and write, close-on-exec); -1 before Make and after Remove.
    int descriptor() const { return fd_; }
    // The temporary name while the file has it; empty before Make, after MoveTo and Remove.
    const std::string& path() const { return path_; }
    // Renames the file over `target`, its mark taken off first: 0, or the errno of the failure
    // (the file then keeps its temporary name). The descriptor stays open, and locked, until
    // Remove or the object's end.
    int MoveTo(const std::string& target);
    // Removes the file while it has its temporary name, then closes it. When the name cannot
    // be removed, the file is emptied (its room is given back) and a later sweep removes it:
    // the errno of that failure, else 0.
    int Remove();

    // Removes from `folder` the files writers left, as above, whose names `isTemporaryName`
    // takes. The number removed.
    static int RemoveAbandoned(const std::string& folder, const std::function<bool(std::string_view)>& isTemporaryName);
    // Whether `name` is `prefix` followed by exactly `randomChars` letters or digits.
    static bool NameMatches(std::string_view name, std::string_view prefix, size_t randomChars);

private:
    int fd_ = -1;
    std::string path_;
};

namespace testing {
// The calls a temporary file makes, for tests that make them fail.
enum class TemporaryFileCall { kCreate, kLock, kRename, kUnlink };
// Called before each such call: 0 lets it run, an errno value makes it fail with that reason.
// An empty hook removes it. Set while no temporary file is being made or moved.
void SetTemporaryFileFailureHook(std::function<int(TemporaryFileCall)> hook);
}  // namespace testing

}  // namespace platform
