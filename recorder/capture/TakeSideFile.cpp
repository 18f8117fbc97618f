#include "recorder/capture/TakeSideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr char kFiller = 'R';
constexpr size_t kRandomPart = 6;  // mkostemp's XXXXXX

const char* Suffix(TakeSideFile::Kind kind) { return kind == TakeSideFile::Kind::Reserve ? ".reserve-" : ".take-"; }

// The kind a hidden name of a side file says, or nothing: ".<name>.reserve-XXXXXX".
bool NameOfKind(const std::string& name, TakeSideFile::Kind kind) {
    const std::string suffix = Suffix(kind);
    if (name.size() < 2 + suffix.size() + kRandomPart || name[0] != '.') return false;
    const size_t at = name.size() - kRandomPart - suffix.size();
    if (name.compare(at, suffix.size(), suffix) != 0) return false;
    return std::all_of(name.end() - kRandomPart, name.end(), [](unsigned char c) { return std::isalnum(c); });
}

bool ReadAll(int fd, std::vector<char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

// Whether the open file holds what a side file of `kind` holds: a reserve only its filler (as
// much of it as was written), a take the start of an AVI file.
bool HoldsWhatItsKindHolds(int fd, off_t size, TakeSideFile::Kind kind) {
    if (kind == TakeSideFile::Kind::Reserve) {
        if (size > off_t(TakeSideFile::kReserveBytes)) return false;
        std::vector<char> bytes(static_cast<size_t>(size));
        return ReadAll(fd, bytes) && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == kFiller; });
    }
    std::vector<char> start(12);
    return size >= 12 && ReadAll(fd, start) && std::memcmp(start.data(), "RIFF", 4) == 0 &&
           std::memcmp(start.data() + 8, "AVI ", 4) == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes `name` in the folder when it is a side file a take left behind; true when removed.
bool RemoveIfLeftBehind(int folderFd, const std::string& name) {
    TakeSideFile::Kind kind = TakeSideFile::Kind::Reserve;
    if (NameOfKind(name, TakeSideFile::Kind::Take)) kind = TakeSideFile::Kind::Take;
    else if (!NameOfKind(name, TakeSideFile::Kind::Reserve)) return false;
    // Never through a link; a FIFO is not waited on.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {};
    // A live take locks its file before its first byte, so an empty one may be a take's that
    // has not locked it yet.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() && opened.st_size > 0 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && HoldsWhatItsKindHolds(fd, opened.st_size, kind)) {
        // The name still leads to the file looked at.
        struct stat named {};
        if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            removed = ::unlinkat(folderFd, name.c_str(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

int TakeSideFile::Make(const std::string& takePath, Kind kind) {
    Remove();
    const std::filesystem::path take(takePath);
    std::string name = (take.parent_path() / ("." + take.filename().string() + Suffix(kind) + "XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    path_ = name;
    // Locked while empty: a later take's look at the folder passes over it until then.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    if (kind != Kind::Reserve) return 0;
    const std::string filler(kReserveBytes, kFiller);
    for (size_t done = 0; done < filler.size();) {
        const ssize_t wrote = ::write(fd_, filler.data() + done, filler.size() - done);
        if (wrote > 0) done += size_t(wrote);
        else if (wrote == 0) return EIO;
        else if (errno != EINTR) return errno;
    }
    return 0;
}

int TakeSideFile::MoveTo(const std::string& target) {
    if (path_.empty()) return ENOENT;
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    path_.clear();
    return 0;
}

void TakeSideFile::Remove() {
    // The name first, the lock after it: no other take finds the file unlocked.
    if (!path_.empty()) std::remove(path_.c_str());
    path_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int TakeSideFile::RemoveLeftovers(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get()))
        if (RemoveIfLeftBehind(::dirfd(dir.get()), entry->d_name)) ++removed;
    return removed;
}
