#pragma once
// A thumbnail's PNG file beside a playlist file, and what the file looked like (device, inode,
// size, modification time) when the playlist read its name or wrote it. While the file still
// looks so it holds the item's thumbnail, and a save leaves it as it is: rewriting thousands
// of unchanged thumbnails would keep the program's end waiting.
//
// A thumbnail is written under a name its bytes give ("t" and 16 hex digits), never over a
// file a stored list names: a list and the thumbnails it names change together when the list
// file is renamed into place, and a save cut short anywhere leaves the old list whole with its
// pictures. Lists of earlier versions name thumbnails by row ("thumbail<row>.png"); they are
// read and kept under those names, and never written again.
//
// Threads: a value; any thread.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

class CxImage;

namespace platform {
class OutsideFile;
}

class StoredThumbnail {
public:
    StoredThumbnail() = default;
    // The file as it is now; an empty record when it is no regular file (a link is none).
    static StoredThumbnail Note(const std::string& path);
    // The file at `path`, not looked at yet: a list of thousands is read without a look at
    // each file. Until Note looks, the file is taken as it is when asked.
    static StoredThumbnail Named(std::string path);
    // The file as it was opened at `path` for reading (links refused): the record is of the very
    // file read. An empty record when it is not open.
    static StoredThumbnail Note(const std::string& path, const platform::OutsideFile& opened);
    // Called with a file's path before a file that is not there yet is written; false (with
    // the reason in *error) stops the write.
    using BeforeNewFile = std::function<bool(const std::string& path, std::string* error)>;
    // Writes `picture` as a PNG into `folder` under the name its bytes give, unless a file of
    // that name and size is there already. An empty record, with the reason in *error when
    // given, when it could not be written.
    static StoredThumbnail Write(const CxImage& picture, const std::string& folder, std::string* error = nullptr,
                                 const BeforeNewFile& beforeNew = {});
    // Copies the file `from` records into `folder` the same way; empty when it is no longer as
    // recorded or cannot be copied.
    static StoredThumbnail CopyInto(const StoredThumbnail& from, const std::string& folder,
                                    std::string* error = nullptr, const BeforeNewFile& beforeNew = {});
    // Whether `path` names a file directly inside `folder` (the name alone: links and other
    // files are for Note to refuse).
    static bool NamesFileIn(const std::string& path, const std::string& folder);
    // Removes the thumbnail files in `folder` (of either naming) that `used` does not name,
    // and the temporary files that safe writes killed half-way left there, calling `removed`
    // after each. Only while no other writer uses the folder. Returns how many were removed.
    static int RemoveUnused(const std::string& folder, const std::set<std::string>& used,
                            const std::function<void(const std::string&)>& removed = {});
    // The length of every file name Write gives.
    static size_t WrittenNameLength();
    // A name Write gives, or one an earlier version gave.
    static bool IsThumbnailName(std::string_view name);

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    // The record is of `path`, and the file there has not changed since it was noted.
    bool IsUnchangedAt(const std::string& path) const;
    // The file is still as noted.
    bool IsUnchanged() const { return !empty() && IsUnchangedAt(path_); }
    // Named, and not looked at yet.
    bool IsLookPending() const { return !empty() && look_.size < 0; }

private:
    struct Look {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = -1;  // -1: not looked at
        int64_t modifiedNs = 0;
        bool operator==(const Look&) const = default;
    };
    // False when `path` is no regular file.
    static bool LookOf(const std::string& path, Look& look);
    static Look LookOf(const struct stat& status);
    static std::string NameOf(std::string_view bytes);
    static StoredThumbnail WriteBytes(std::string_view bytes, const std::string& folder, std::string* error,
                                      const BeforeNewFile& beforeNew);

    std::string path_;
    Look look_;
};
