#include "effects/PackageFileWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "platform/Guarded.h"
#include "platform/SafeFile.h"

namespace packagefile {
namespace {

constexpr int kNameAttempts = 100;

struct Seams {
    int failingWrites = 0;
    std::function<void()> beforeLock;
};

Guarded<Seams>& TestSeams() {
    static Guarded<Seams> seams;
    return seams;
}

bool TakeInjectedFailure() {
    auto seams = TestSeams().lock();
    if (seams->failingWrites <= 0) return false;
    --seams->failingWrites;
    return true;
}

std::function<void()> TakeBeforeLock() { return std::exchange(TestSeams().lock()->beforeLock, nullptr); }

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UniqueChars() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string chars(kTemporaryUniqueChars, ' ');
    for (char& c : chars) c = kChars[pick(device)];
    return chars;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + kTemporaryUniqueChars || !name.starts_with(kTemporaryPrefix))
        return false;
    name.remove_prefix(kTemporaryPrefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// A temporary package, locked by this writer for as long as it exists under its name; removed
// again unless it was renamed over its package.
class TemporaryPackage {
public:
    TemporaryPackage() = default;
    ~TemporaryPackage() {
        if (fd_ < 0) return;
        if (!committed_) ::unlink(path_.c_str());  // before the lock goes with the descriptor
        ::close(fd_);
    }
    TemporaryPackage(const TemporaryPackage&) = delete;
    TemporaryPackage& operator=(const TemporaryPackage&) = delete;

    // Makes and locks a new temporary package in `folder`. False with errno set.
    bool Make(const std::string& folder) {
        for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
            const std::string path = folder + "/" + std::string(kTemporaryPrefix) + UniqueChars();
            // 0644 less the umask, as the kernel applies it.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return false;
            if (std::function<void()> hook = TakeBeforeLock()) hook();
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            // Until the lock was taken, a clean-up could take the file for one left behind and
            // remove it: then it has no name any more, and another is made.
            struct stat info;
            if (::fstat(fd, &info) == 0 && info.st_nlink > 0) {
                fd_ = fd;
                path_ = path;
                return true;
            }
            ::close(fd);
        }
        errno = EEXIST;
        return false;
    }

    int Descriptor() const { return fd_; }

    bool Commit(const std::string& package) {
        committed_ = ::rename(path_.c_str(), package.c_str()) == 0;
        return committed_;
    }

private:
    int fd_ = -1;
    std::string path_;
    bool committed_ = false;
};

// Whether the temporary package at `path` was left by a writer that is gone; then it is
// removed. Its writer holds the lock while it lives, and renames the file away before it lets
// go: the file locked here is removed only while the name still leads to it.
bool RemoveIfAbandoned(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held, named;
    const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                         named.st_dev == held.st_dev && named.st_ino == held.st_ino && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

bool Write(const std::string& path, std::string_view bytes, std::string* error) {
    TemporaryPackage temporary;
    if (!temporary.Make(FolderOf(path))) return Fail(error, "cannot create a temporary package beside " + path);
    struct stat old;
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(temporary.Descriptor(), old.st_mode & 07777);
    const bool failHalfWay = TakeInjectedFailure();
    const size_t length = failHalfWay ? bytes.size() / 2 : bytes.size();
    if (!platform::WriteAll(temporary.Descriptor(), bytes.data(), length)) return Fail(error, "cannot write " + path);
    if (failHalfWay) {
        errno = ENOSPC;
        return Fail(error, "cannot write " + path);
    }
    if (::fsync(temporary.Descriptor()) != 0 || !temporary.Commit(path)) return Fail(error, "cannot write " + path);
    return true;
}

int RemoveAbandoned(const std::string& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(directory.get()))
        if (IsTemporaryName(entry->d_name) && RemoveIfAbandoned(folder + "/" + entry->d_name)) ++removed;
    return removed;
}

namespace testing {

void FailNextWrites(int count) { TestSeams().lock()->failingWrites = count; }

void BeforeNextLock(std::function<void()> hook) { TestSeams().lock()->beforeLock = std::move(hook); }

}  // namespace testing
}  // namespace packagefile
