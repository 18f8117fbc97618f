#include "platform/LockedTemporaryFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace platform {
namespace {

// The mark: its value is the name the file was made under.
constexpr char kMark[] = "user.pelzora.temporary";
constexpr int kNameAttempts = 100;

struct Seam {
    std::mutex mutex;
    std::function<int(testing::TemporaryFileCall)> hook;
};

Seam& TheSeam() {
    static Seam seam;
    return seam;
}

// The reason a test gives the call, or 0 when it runs.
int Injected(testing::TemporaryFileCall call) {
    std::function<int(testing::TemporaryFileCall)> hook;
    {
        std::lock_guard lock(TheSeam().mutex);
        hook = TheSeam().hook;
    }
    return hook ? hook(call) : 0;
}

std::string RandomChars(size_t count) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string chars(count, ' ');
    for (char& c : chars) c = kChars[pick(generator)];
    return chars;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

int Lock(int fd) {
    if (const int reason = Injected(testing::TemporaryFileCall::kLock)) return reason;
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Whether the open file carries the mark with `name`.
bool MarkedAs(int fd, const std::string& name) {
    std::string value(name.size() + 1, '\0');
    const ssize_t length = ::fgetxattr(fd, kMark, value.data(), value.size());
    return length == ssize_t(name.size()) && value.compare(0, name.size(), name) == 0;
}

void Mark(int fd, const std::string& name) {
    // Without the mark (a file system with no extended attributes) the file is written all
    // the same; only a sweep cannot tell it from a user's once its writer died, and keeps it.
    ::fsetxattr(fd, kMark, name.data(), name.size(), 0);
}

// What the file system or a missing /proc answers to a file made without a name.
bool CannotMakeUnnamed(int reason) {
    return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL || reason == ENOENT || reason == EXDEV ||
           reason == EPERM || reason == EACCES;
}

// A new file in the folder without a name, locked and marked as `name`, then linked in under
// it: its descriptor, or minus the errno of the failure (EEXIST when the name is taken;
// EOPNOTSUPP and the like when the file system or /proc cannot do this, and the caller makes
// it under its name instead).
int MakeUnnamed(int folderFd, const std::string& name, unsigned mode, bool& unsupported) {
    Descriptor fd(::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        unsupported = CannotMakeUnnamed(errno);
        return -errno;
    }
    if (const int reason = Lock(fd.get())) return -reason;
    Mark(fd.get(), name);
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        unsupported = errno != EEXIST && CannotMakeUnnamed(errno);
        return -errno;
    }
    return fd.release();
}

// The same made under its name, for a file system without unnamed files: until it is marked
// (after its lock) no sweep takes it.
int MakeNamed(int folderFd, const std::string& name, unsigned mode) {
    Descriptor fd(::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return -errno;
    if (const int reason = Lock(fd.get())) {
        ::unlinkat(folderFd, name.c_str(), 0);
        return -reason;
    }
    Mark(fd.get(), name);
    return fd.release();
}

// Removes `name` in the folder when it is a file a writer left; true when removed.
bool RemoveIfAbandoned(int folderFd, const std::string& name) {
    // Never through a link; a named pipe is not waited on.
    Descriptor fd(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid() || held.st_nlink != 1 ||
        !MarkedAs(fd.get(), name) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // A writer lets its lock go only after its file lost the name: removed only while the
    // name still leads to the file looked at.
    struct stat named {};
    return ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino && ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

}  // namespace

int LockedTemporaryFile::Make(const std::string& folder, const std::string& prefix, size_t randomChars,
                              unsigned mode) {
    Remove();
    Descriptor folderFd(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) return errno;
    bool unnamed = true;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = prefix + RandomChars(randomChars);
        if (const int reason = Injected(testing::TemporaryFileCall::kCreate)) return reason;
        bool unsupported = !unnamed;
        int made = unnamed ? MakeUnnamed(folderFd.get(), name, mode, unsupported) : -EOPNOTSUPP;
        if (unsupported) {
            unnamed = false;
            made = MakeNamed(folderFd.get(), name, mode);
        }
        if (made == -EEXIST) continue;
        if (made < 0) return -made;
        fd_ = made;
        path_ = folder.empty() ? name : folder + "/" + name;
        return 0;
    }
    return EEXIST;
}

int LockedTemporaryFile::MoveTo(const std::string& target) {
    if (path_.empty()) return ENOENT;
    const std::string name = path_.substr(path_.rfind('/') + 1);
    ::fremovexattr(fd_, kMark);
    int reason = Injected(testing::TemporaryFileCall::kRename);
    if (reason == 0 && ::rename(path_.c_str(), target.c_str()) != 0) reason = errno;
    if (reason != 0) {
        Mark(fd_, name);  // still the writer's, and taken by a sweep once it died
        return reason;
    }
    path_.clear();
    return 0;
}

int LockedTemporaryFile::Remove() {
    int failure = 0;
    const auto unlinkName = [this] {
        if (const int reason = Injected(testing::TemporaryFileCall::kUnlink)) return reason;
        return ::unlink(path_.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    };
    // The name first, the lock after it: no sweep finds the file unlocked under its name.
    if (!path_.empty() && unlinkName() != 0) {
        // Its room goes back now; the name once more, else the next sweep takes it.
        while (::ftruncate(fd_, 0) != 0 && errno == EINTR) {
        }
        failure = unlinkName();
    }
    path_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return failure;
}

bool LockedTemporaryFile::NameMatches(std::string_view name, std::string_view prefix, size_t randomChars) {
    if (name.size() != prefix.size() + randomChars || !name.starts_with(prefix)) return false;
    return std::all_of(name.begin() + ptrdiff_t(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c); });
}

int LockedTemporaryFile::RemoveAbandoned(const std::string& folder,
                                         const std::function<bool(std::string_view)>& isTemporaryName) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!directory) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(directory.get()))
        if (isTemporaryName(entry->d_name) && RemoveIfAbandoned(::dirfd(directory.get()), entry->d_name)) ++removed;
    return removed;
}

namespace testing {

void SetTemporaryFileFailureHook(std::function<int(TemporaryFileCall)> hook) {
    std::lock_guard lock(TheSeam().mutex);
    TheSeam().hook = std::move(hook);
}

}  // namespace testing
}  // namespace platform
