#pragma once
// A folder of the program's own (its settings, a list's thumbnails, the snapshots): opened once
// without following a link as its last name, and every file written, opened or removed in it is
// taken relative to that descriptor, never through a link. Anyone who may write in a shared
// folder where a list is saved can put a link in the place of one of our files, or of the
// folder itself; what such a link points at is the user's, and is never written or removed.
//
// A folder that is a link, no folder or not the user's stays closed: nothing is written into it
// nor removed from it, and Reason says why (callers log it in their own words). The files of an
// open folder are taken only when they are regular files of the user's.
//
// Threads: an object is used by one thread at a time; any thread may open one.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class OwnFolder {
public:
    OwnFolder() = default;
    explicit OwnFolder(std::string path);
    ~OwnFolder();
    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Nothing is at the path.
    bool Missing() const { return missing_; }
    // The path is a symbolic link, which is never followed.
    bool IsLink() const { return link_; }
    // Why the folder is not open; "" when it is.
    const std::string& Reason() const { return reason_; }
    const std::string& Path() const { return path_; }
    // The folder's descriptor, owned by the object; -1 when closed.
    int Descriptor() const { return fd_; }
    // "<folder>/<name>".
    std::string PathOf(std::string_view name) const;

    // Replaces the file `name` safely (a temporary file beside it, renamed over it): a link in
    // its place is replaced, never followed. `flush` as WriteFileSafely; the mode as there.
    bool WriteFile(const std::string& name, std::string_view contents, std::string* error = nullptr,
                   unsigned mode = 0644, bool flush = true);
    // WriteFile that never replaces a file: false with *taken set when the name is taken.
    bool WriteNewFile(const std::string& name, std::string_view contents, bool* taken, std::string* error = nullptr,
                      unsigned mode = 0644);
    // Opens the file `name` for writing with `flags` (O_APPEND, O_TRUNC; created with `mode`
    // when missing), only when it is a regular file of the user's: a link, a pipe or another's
    // file is refused. The descriptor (close-on-exec) is the caller's; -1 with the reason in
    // *error on failure.
    int OpenForWriting(const std::string& name, int flags, std::string* error = nullptr, unsigned mode = 0644);
    // Removes the file `name` when it is a regular file of the user's; anything else (a link,
    // a folder, another's file) stays. True when it was removed.
    bool RemoveFile(const std::string& name);
    // Whether `name` is a regular file of the user's there (a link is none).
    bool HoldsOwnFile(const std::string& name) const;
    // The names of the folder's regular files of the user's, in name order; links and other
    // entries are passed over.
    std::vector<std::string> OwnFiles() const;
    // Removes the temporary files safe writes killed half-way left (RemoveStaleTemporaryFiles).
    int RemoveStaleTemporaryFiles();

private:
    void Close();

    std::string path_;
    int fd_ = -1;
    bool missing_ = false;
    bool link_ = false;
    std::string reason_;
};

// A plain file name: not empty, no "/", not "." or "..".
bool IsPlainFileName(std::string_view name);

}  // namespace platform
