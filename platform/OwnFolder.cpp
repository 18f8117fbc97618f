#include "platform/OwnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/SafeFile.h"

namespace platform {
namespace {

bool IsOwnRegularFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// A trailing "/" would make the system follow a link as the last name.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

OwnFolder::OwnFolder(std::string path) : path_(WithoutTrailingSlashes(std::move(path))) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        missing_ = error == ENOENT;
        link_ = ::lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
        reason_ = link_ ? "\"" + path_ + "\" is a symbolic link, which is not followed; nothing is written into it"
                        : "cannot open the folder \"" + path_ + "\": " + std::strerror(error);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid()) {
        reason_ = "the folder \"" + path_ + "\" is not the user's; nothing is written into it";
        ::close(fd);
        return;
    }
    fd_ = fd;
}

OwnFolder::~OwnFolder() { Close(); }

OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      missing_(other.missing_),
      link_(other.link_),
      reason_(std::move(other.reason_)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        missing_ = other.missing_;
        link_ = other.link_;
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void OwnFolder::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::string OwnFolder::PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

bool OwnFolder::WriteFile(const std::string& name, std::string_view contents, std::string* error, unsigned mode,
                          bool flush) {
    if (!IsOpen() || !IsPlainFileName(name)) {
        if (error) *error = IsOpen() ? "\"" + name + "\" is no file name" : reason_;
        return false;
    }
    std::string reason;
    if (WriteFileSafelyAt(fd_, name, contents, &reason, mode, flush)) return true;
    if (error) *error = reason + " in \"" + path_ + "\"";
    return false;
}

bool OwnFolder::WriteNewFile(const std::string& name, std::string_view contents, bool* taken, std::string* error,
                             unsigned mode) {
    if (taken) *taken = false;
    if (!IsOpen() || !IsPlainFileName(name)) {
        if (error) *error = IsOpen() ? "\"" + name + "\" is no file name" : reason_;
        return false;
    }
    std::string reason;
    if (WriteNewFileSafelyAt(fd_, name, contents, taken, &reason, mode)) return true;
    if (error) *error = reason + " in \"" + path_ + "\"";
    return false;
}

int OwnFolder::OpenForWriting(const std::string& name, int flags, std::string* error, unsigned mode) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    if (!IsOpen()) return fail(reason_);
    if (!IsPlainFileName(name)) return fail("\"" + name + "\" is no file name");
    // Truncated only once it is known to be ours: O_TRUNC would cut another's file at the open.
    const bool truncate = (flags & O_TRUNC) != 0;
    const int fd = ::openat(fd_, name.c_str(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND),
                            mode_t(mode));
    if (fd < 0) {
        const int why = errno;
        return fail(why == ELOOP ? "\"" + PathOf(name) + "\" is a symbolic link, which is not followed"
                                 : "cannot open \"" + PathOf(name) + "\": " + std::strerror(why));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !IsOwnRegularFile(status)) {
        ::close(fd);
        return fail("\"" + PathOf(name) + "\" is no regular file of the user's; it is not written");
    }
    const int status_flags = ::fcntl(fd, F_GETFL);
    if (status_flags < 0 || ::fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        const int why = errno;
        ::close(fd);
        return fail("cannot write \"" + PathOf(name) + "\": " + std::strerror(why));
    }
    return fd;
}

bool OwnFolder::HoldsOwnFile(const std::string& name) const {
    struct stat status {};
    return IsOpen() && IsPlainFileName(name) && ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           IsOwnRegularFile(status);
}

bool OwnFolder::RemoveFile(const std::string& name) {
    // Between the look and the removal the name may be swapped for a link: the removal then
    // takes the link itself, never what it points at.
    return HoldsOwnFile(name) && ::unlinkat(fd_, name.c_str(), 0) == 0;
}

std::vector<std::string> OwnFolder::OwnFiles() const {
    std::vector<std::string> names;
    if (!IsOpen()) return names;
    // The listing gets a descriptor of its own: closedir closes it, and reading moves its offset.
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return names;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listing), ::closedir);
    if (!directory) {
        ::close(listing);
        return names;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnRegularFile(status))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

int OwnFolder::RemoveStaleTemporaryFiles() {
    int removed = 0;
    for (const std::string& name : OwnFiles())
        if (IsTemporaryName(name) && RemoveFile(name)) ++removed;
    return removed;
}

}  // namespace platform
