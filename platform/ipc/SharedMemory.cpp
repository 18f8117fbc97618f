#include "platform/ipc/SharedMemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace platform {
namespace {

constexpr auto kCreationLockTimeout = std::chrono::seconds(2);

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes a descriptor when it goes out of scope.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

// The creation lock is held only while an object is sized and prepared; a holder that dies
// releases it with its descriptor.
bool LockForCreation(int fd) {
    auto deadline = std::chrono::steady_clock::now() + kCreationLockTimeout;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept { *this = std::move(other); }

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        Close();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        createdNew_ = other.createdNew_;
        error_ = std::move(other.error_);
    }
    return *this;
}

std::string SharedMemory::ObjectName(const std::string& name, IpcScope scope) {
    if (scope == IpcScope::System) return "/" + name;
    return "/" + name + "." + std::to_string(geteuid());
}

bool SharedMemory::Open(const std::string& name, size_t size, const Prepare& prepare, IpcScope scope,
                        Smaller smaller) {
    Close();
    error_.clear();
    createdNew_ = false;
    if (size == 0 || name.empty()) {
        error_ = "invalid shared-memory name or size";
        return false;
    }
    if (name.find('/') != std::string::npos) {
        error_ = "a shared-memory name may not contain \"/\"";
        return false;
    }
    const mode_t mode = scope == IpcScope::User ? 0600 : 0666;
    int fd = shm_open(ObjectName(name, scope).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) {
        error_ = ErrnoText("shm_open " + ObjectName(name, scope));
        return false;
    }
    FdCloser closer(fd);
    return MapOpenedObject(fd, size, prepare, scope, smaller);
}

bool SharedMemory::MapOpenedObject(int fd, size_t size, const Prepare& prepare, IpcScope scope, Smaller smaller) {
    struct stat info{};
    if (fstat(fd, &info) != 0) {
        error_ = ErrnoText("fstat");
        return false;
    }
    // Someone else's object under this user's name could read or forge what we share.
    if (scope == IpcScope::User && (info.st_uid != geteuid() || (info.st_mode & 0077) != 0)) {
        error_ = "shared-memory object has a foreign owner or open permissions";
        return false;
    }
    if (!LockForCreation(fd)) {
        error_ = "shared-memory object is locked by its creator";
        return false;
    }
    // Re-read the size under the lock: another process may have created it meanwhile.
    if (fstat(fd, &info) != 0) {
        error_ = ErrnoText("fstat");
        return false;
    }
    if (info.st_size == 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            error_ = ErrnoText("ftruncate");
            return false;
        }
        // The umask must not narrow a system-wide object.
        if (scope == IpcScope::System) fchmod(fd, 0666);
        createdNew_ = true;
    } else if (static_cast<size_t>(info.st_size) < size) {
        if (smaller == Smaller::Refuse) {
            error_ = "shared-memory object is smaller than expected";
            return false;
        }
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            error_ = ErrnoText("ftruncate");
            return false;
        }
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        error_ = ErrnoText("mmap");
        return false;
    }
    if (prepare) prepare(mapped, size);
    data_ = mapped;
    size_ = size;
    flock(fd, LOCK_UN);
    return true;
}

void SharedMemory::Close() {
    if (data_) munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool SharedMemory::Remove(const std::string& name, IpcScope scope) {
    return shm_unlink(ObjectName(name, scope).c_str()) == 0;
}

}  // namespace platform
