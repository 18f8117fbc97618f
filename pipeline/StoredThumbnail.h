#pragma once
// A thumbnail's PNG file beside a playlist file, and what the file looked like (device, inode,
// size, modification time) when the playlist read its name or wrote it. While the file still
// looks so it holds the item's thumbnail, and a save leaves it as it is: rewriting thousands
// of unchanged thumbnails would keep the program's end waiting.
//
// Threads: a value; any thread.
#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace platform {
class OutsideFile;
}

class StoredThumbnail {
public:
    StoredThumbnail() = default;
    // The file as it is now; an empty record when it is no regular file (a link is none).
    static StoredThumbnail Note(const std::string& path);
    // The file as it was opened at `path` for reading (links refused): the record is of the very
    // file read. An empty record when it is not open.
    static StoredThumbnail Note(const std::string& path, const platform::OutsideFile& opened);

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    // The record is of `path`, and the file there has not changed since it was noted.
    bool IsUnchangedAt(const std::string& path) const;
    // The file is still as noted.
    bool IsUnchanged() const { return !empty() && IsUnchangedAt(path_); }

private:
    struct Look {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;
        int64_t modifiedNs = 0;
        bool operator==(const Look&) const = default;
    };
    // False when `path` is no regular file.
    static bool LookOf(const std::string& path, Look& look);
    static Look LookOf(const struct stat& status);

    std::string path_;
    Look look_;
};
