#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/OutsideFile.h"
#include "platform/OwnFolder.h"

namespace platform {
namespace {

// Temporary files are the prefix and six characters as mkstemp puts in place of "XXXXXX".
constexpr std::string_view kTemporaryPrefix = ".tmp-";
constexpr size_t kTemporaryUniqueChars = 6;

std::atomic<int> g_failingWrites{0};

bool TakeInjectedFailure() {
    int pending = g_failingWrites.load();
    while (pending > 0) {
        if (g_failingWrites.compare_exchange_weak(pending, pending - 1)) return true;
    }
    return false;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

bool WriteContents(int fd, std::string_view contents, bool failHalfWay) {
    size_t limit = failHalfWay ? contents.size() / 2 : contents.size();
    size_t written = 0;
    while (written < limit) {
        ssize_t n = ::write(fd, contents.data() + written, limit - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (failHalfWay) {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// The file holds `contents` already: rewriting it would only cost a flush to disk (settings
// are saved whole at every exit, mostly unchanged). A named pipe or anything else that is no
// regular file in its place is refused by the read at once, and the write then replaces it.
bool HoldsAlready(const std::string& path, std::string_view contents) {
    if (g_failingWrites.load() > 0) return false;
    std::string current;
    return ReadWholeFile(path, current, contents.size()) && current == contents;
}

// A new temporary file beside `name` (a path, or a name in the folder `folder` is open at),
// open for writing, named as mkstemp names them; its name, spelled as `name` is, in `temporary`.
// It is made with `mode`, which the system narrows by the umask (or the folder's default ACL)
// as for any new file: the umask is never asked for, since asking sets it, for every thread of
// the process at once. O_EXCL never follows a link in its place. -1 with errno set on failure.
int CreateTemporaryBeside(int folder, const std::string& name, mode_t mode, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string unique = NewTemporaryName();
        if (unique.empty()) return -1;
        temporary = FolderOf(name) + "/" + unique;
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A temporary file beside `name` with the mode the file there is to have: that of the regular
// file there when it is one, else `mode` less the umask. A link in its place is replaced, and
// lends its target's mode to nothing.
int CreateTemporaryFor(int folder, const std::string& name, unsigned mode, std::string& temporary) {
    struct stat old {};
    if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
        return CreateTemporaryBeside(folder, name, mode, temporary);
    // Its owner's alone until it takes the old file's mode: a reader that a wider mode let in
    // meanwhile would keep what it opened.
    const int fd = CreateTemporaryBeside(folder, name, S_IRUSR | S_IWUSR, temporary);
    if (fd >= 0) ::fchmod(fd, old.st_mode & 07777);
    return fd;
}

bool CopyContents(int in, int out, bool failHalfWay) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) return false;
        if (failHalfWay) {
            errno = ENOSPC;
            return false;
        }
    }
}

// Fills a new temporary file beside `name` (in `folder`, as above) and renames it over it; on any
// failure the temporary file goes and the file stays as it was. `shown` names it in *error.
bool ReplaceThroughTemporary(int folder, const std::string& name, const std::string& shown, unsigned mode,
                             std::string* error, const std::function<bool(int fd)>& fill, bool flush = true) {
    std::string temporary;
    const int fd = CreateTemporaryFor(folder, name, mode, temporary);
    if (fd < 0) return Fail(error, "cannot create a temporary file beside " + shown);

    bool ok = fill(fd) && (!flush || ::fsync(fd) == 0);
    int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return true;

    if (ok) savedErrno = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = savedErrno;
    return Fail(error, "cannot write " + shown);
}

bool ReplaceThroughTemporary(const std::string& path, unsigned mode, std::string* error,
                             const std::function<bool(int fd)>& fill, bool flush = true) {
    return ReplaceThroughTemporary(AT_FDCWD, path, path, mode, error, fill, flush);
}

// Whether the regular file `name` in `folder` (not through a link) holds `contents` already.
bool HoldsAlreadyAt(int folder, const std::string& name, std::string_view contents) {
    if (g_failingWrites.load() > 0) return false;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    std::string current;
    bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && size_t(status.st_size) == contents.size();
    if (same) {
        current.resize(contents.size());
        size_t got = 0;
        while (got < current.size()) {
            const ssize_t n = ::read(fd, current.data() + got, current.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        same = got == current.size() && current == contents;
    }
    ::close(fd);
    return same;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFileSafely(const std::string& path, std::string_view contents, std::string* error, unsigned mode) {
    if (HoldsAlready(path, contents)) return true;
    return ReplaceThroughTemporary(path, mode, error,
                                   [&](int fd) { return WriteContents(fd, contents, TakeInjectedFailure()); });
}

bool WriteRebuildableFileSafely(const std::string& path, std::string_view contents, std::string* error,
                                unsigned mode) {
    if (HoldsAlready(path, contents)) return true;
    return ReplaceThroughTemporary(
        path, mode, error, [&](int fd) { return WriteContents(fd, contents, TakeInjectedFailure()); }, false);
}

bool WriteNewFileSafely(const std::string& path, std::string_view contents, bool* taken, std::string* error,
                        unsigned mode) {
    return WriteNewFileSafelyAt(AT_FDCWD, path, contents, taken, error, mode);
}

bool WriteFileSafelyAt(int folder, const std::string& name, std::string_view contents, std::string* error,
                       unsigned mode, bool flush) {
    if (HoldsAlreadyAt(folder, name, contents)) return true;
    return ReplaceThroughTemporary(
        folder, name, name, mode, error, [&](int fd) { return WriteContents(fd, contents, TakeInjectedFailure()); },
        flush);
}

bool WriteNewFileSafelyAt(int folder, const std::string& name, std::string_view contents, bool* taken,
                          std::string* error, unsigned mode) {
    if (taken) *taken = false;
    std::string temporary;
    const int fd = CreateTemporaryBeside(folder, name, mode_t(mode), temporary);
    if (fd < 0) return Fail(error, "cannot create a temporary file beside " + name);

    bool ok = WriteContents(fd, contents, TakeInjectedFailure()) && ::fsync(fd) == 0;
    int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;

    if (ok) savedErrno = errno;
    ::unlinkat(folder, temporary.c_str(), 0);
    errno = savedErrno;
    if (ok && savedErrno == EEXIST && taken) *taken = true;
    return Fail(error, "cannot write " + name);
}

bool CopyFileSafely(const std::string& source, const std::string& target, std::string* error, unsigned mode) {
    OutsideFile in(source);
    if (!in.IsOpen()) {
        if (error) *error = in.Reason();
        return false;
    }
    return ReplaceThroughTemporary(
        target, mode, error, [&](int fd) { return CopyContents(in.Descriptor(), fd, TakeInjectedFailure()); });
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
    // A folder that is a link, and anything that is no regular file of the user's, stay.
    return OwnFolder(folder).RemoveStaleTemporaryFiles();
}

std::string NewTemporaryName() {
    static constexpr std::string_view kNameChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kTemporaryUniqueChars];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return {};
    std::string name(kTemporaryPrefix);
    for (unsigned char byte : random) name += kNameChars[byte % kNameChars.size()];
    return name;
}

bool IsTemporaryName(std::string_view name) {
    return name.size() == kTemporaryPrefix.size() + kTemporaryUniqueChars &&
           name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix;
}

bool ReadWholeFile(const std::string& path, std::string& contents, size_t maxBytes, std::string* error) {
    OutsideFile file(path);
    const bool read = file.ReadAll(contents, maxBytes);
    if (!read && error) *error = file.Reason();
    return read;
}

namespace testing {
int FailNextSafeWrites(int count) { return g_failingWrites.exchange(count); }
}  // namespace testing

}  // namespace platform
