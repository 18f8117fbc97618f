#pragma once
// A file that comes from outside the program: one the user names, one of the program's stored
// files that anybody may have replaced meanwhile (a settings file, a thumbnail), a stranger's
// package. It is opened without blocking, so that a named pipe or a device in its place never
// stalls the reader, and it is taken only when the descriptor it got is a regular file. The
// reads go to that same descriptor: a file swapped in after the check is never read.
//
// Threads: an object is used by one thread at a time; any thread may open one.
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace platform {

class OutsideFile {
public:
    // Whether a symbolic link as the last name of the path is followed or refused.
    enum class Links { kFollow, kRefuse };
    // Whether a file that is no regular file is refused with a diagnostic line of its own, or
    // left to a caller that logs every refusal with Reason in its own words (one line, not two).
    enum class Refusals { kLogged, kToldByCaller };

    OutsideFile() = default;
    // Opens `path` for reading. The object stays closed when the path cannot be opened, is a
    // link refused by `links`, or is no regular file; Reason then says why. A file that is no
    // regular file (a named pipe, a folder, a device) is refused with a diagnostic line too,
    // unless `refusals` leaves that to the caller.
    explicit OutsideFile(const std::string& path, Links links = Links::kFollow,
                         Refusals refusals = Refusals::kLogged);
    ~OutsideFile();
    OutsideFile(OutsideFile&& other) noexcept;
    OutsideFile& operator=(OutsideFile&& other) noexcept;
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Nothing is at the path: a missing file, which callers often take for an empty one.
    bool Missing() const { return missing_; }
    // Why the file is not open, or why the last ReadAll failed; "" otherwise.
    const std::string& Reason() const { return reason_; }
    // The open descriptor (blocking reads, close-on-exec), owned by the object; -1 when closed.
    int Descriptor() const { return fd_; }
    // The open file's status as fstat gave it before anything was read.
    const struct stat& Status() const { return status_; }

    // Reads the file from its current offset to its end. False, with Reason set, when a read
    // fails or the file holds more than `maxBytes`; `contents` is then unspecified.
    bool ReadAll(std::string& contents, size_t maxBytes);

private:
    void Close();

    std::string path_;
    int fd_ = -1;
    bool missing_ = false;
    struct stat status_ {};
    std::string reason_;
};

}  // namespace platform
