#pragma once
// Writing files safely: the new contents go to a temporary file in the same folder, are
// flushed to disk, and then renamed over the old file. A write that fails at any point
// leaves the old file as it was and removes the temporary file. Any thread may call these.
#include <string>
#include <string_view>

namespace platform {

// Replaces `path` with `contents`. False on failure, with a reason in *error when given.
// The new file gets `mode` (before the umask) unless the old file exists, whose mode is kept.
bool WriteFileSafely(const std::string& path, std::string_view contents, std::string* error = nullptr,
                     unsigned mode = 0644);

// WriteFileSafely without the flush to disk, for files that are made again when lost (a
// thumbnail of a picture the user keeps): thousands of flushes kept a save waiting for the
// disk each time. Other programs see the old file or the whole new one; after a crash of the
// system itself the new file may be empty or cut short, which its reader must refuse.
bool WriteRebuildableFileSafely(const std::string& path, std::string_view contents, std::string* error = nullptr,
                                unsigned mode = 0644);

// Writes `contents` as the new file `path` like WriteFileSafely, but never over a file: the
// final rename fails when `path` exists meanwhile. False with *taken set when the name is
// taken (no temporary file stays), false with *taken clear on any other failure.
bool WriteNewFileSafely(const std::string& path, std::string_view contents, bool* taken,
                        std::string* error = nullptr, unsigned mode = 0644);

// WriteFileSafely (flushed when `flush`) and WriteNewFileSafely of the file `name` in the folder
// open at the descriptor `folder`: the temporary file is made, and renamed, relative to it, so
// that a folder swapped for a link meanwhile is never written through. See OwnFolder.
bool WriteFileSafelyAt(int folder, const std::string& name, std::string_view contents, std::string* error,
                       unsigned mode, bool flush);
bool WriteNewFileSafelyAt(int folder, const std::string& name, std::string_view contents, bool* taken,
                          std::string* error, unsigned mode);

// Copies the file `source` over `target` the same way: through a temporary file of a unique
// name beside the target, so that a failed copy leaves the target, and every other file of
// its folder, as it was. A source that is no regular file is refused. False on failure, with a
// reason in *error when given.
bool CopyFileSafely(const std::string& source, const std::string& target, std::string* error = nullptr,
                    unsigned mode = 0644);

// Writes all `size` bytes to `fd`, going on after an interrupted write; false when a write
// fails or writes nothing. Async-signal-safe (plain write calls only).
bool WriteAll(int fd, const void* data, size_t size);

// Removes the temporary files that safe writes left in `folder` when their process was killed
// between writing and renaming (regular files of the user's named ".tmp-" and six characters),
// never from a folder that is a link (see OwnFolder). Only for a folder no other writer uses
// meanwhile, such as the program's own settings at its start. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// A new name for a temporary file of a safe write (".tmp-" and six random characters); "" when
// no random bytes could be had. Whether `name` is such a name.
std::string NewTemporaryName();
bool IsTemporaryName(std::string_view name);

// Reads a whole file, following a link, through an OutsideFile: false when it cannot be opened
// or read, is no regular file (a named pipe is refused at once, never waited on) or holds more
// than maxBytes; the reason is then in *error when given.
bool ReadWholeFile(const std::string& path, std::string& contents, size_t maxBytes = size_t(1) << 30,
                   std::string* error = nullptr);

namespace testing {
// Makes the next `count` safe writes fail half-way through writing their temporary file,
// as a full disk would. For tests of what a failed save leaves behind. Returns how many of
// the failures set before were not taken: the writes tried meanwhile are the rest.
int FailNextSafeWrites(int count);
}  // namespace testing

}  // namespace platform
