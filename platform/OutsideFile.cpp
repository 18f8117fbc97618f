#include "platform/OutsideFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/DiagnosticLog.h"

namespace platform {
namespace {

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace

OutsideFile::OutsideFile(const std::string& path, Links links, Refusals refusals) : path_(path) {
    // O_NONBLOCK: opening a named pipe for reading would wait for a writer, and some devices
    // wait for a carrier. O_NOCTTY: a terminal never becomes the program's.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::kRefuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        missing_ = error == ENOENT;
        if (error == ELOOP && links == Links::kRefuse)
            reason_ = "\"" + path + "\" is a symbolic link, which is not followed here";
        else
            reason_ = "cannot open \"" + path + "\": " + std::strerror(error);
        return;
    }
    if (::fstat(fd, &status_) != 0) {
        reason_ = "cannot look at \"" + path + "\": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(status_.st_mode)) {
        reason_ = "\"" + path + "\" is " + KindOf(status_.st_mode) + ", not a regular file; it is not read";
        if (refusals == Refusals::kLogged) LogLine(0, "%s\n", reason_.c_str());
        ::close(fd);
        return;
    }
    // A regular file never blocks anyway; reads that wait for a slow disk are what callers expect.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        reason_ = "cannot read \"" + path + "\": " + std::strerror(errno);
        ::close(fd);
        return;
    }
    fd_ = fd;
}

OutsideFile::~OutsideFile() { Close(); }

OutsideFile::OutsideFile(OutsideFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), missing_(other.missing_),
      status_(other.status_), reason_(std::move(other.reason_)) {}

OutsideFile& OutsideFile::operator=(OutsideFile&& other) noexcept {
    if (this != &other) {
        Close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        missing_ = other.missing_;
        status_ = other.status_;
        reason_ = std::move(other.reason_);
    }
    return *this;
}

void OutsideFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool OutsideFile::ReadAll(std::string& contents, size_t maxBytes) {
    if (fd_ < 0) return false;
    reason_.clear();
    // The size fstat gave is a hint only: the file may grow or shrink while it is read, and
    // reading to its end, one byte past the limit at most, keeps the limit whatever it does.
    const auto announced = static_cast<size_t>(status_.st_size);
    if (announced > maxBytes) {
        reason_ = "\"" + path_ + "\" holds " + std::to_string(announced) + " bytes, more than the " +
                  std::to_string(maxBytes) + " taken";
        return false;
    }
    // Read straight into the contents, with a byte to spare to see the end (or the file grown).
    contents.assign(announced + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == contents.size()) contents.resize(std::min(contents.size() * 2, maxBytes) + 1);
        const ssize_t n = ::read(fd_, contents.data() + filled, contents.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason_ = "cannot read \"" + path_ + "\": " + std::strerror(errno);
            contents.clear();
            return false;
        }
        if (n == 0) {
            contents.resize(filled);
            return true;
        }
        filled += static_cast<size_t>(n);
        if (filled > maxBytes) {
            reason_ = "\"" + path_ + "\" holds more than the " + std::to_string(maxBytes) + " bytes taken";
            contents.clear();
            return false;
        }
    }
}

}  // namespace platform
