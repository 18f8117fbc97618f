#include "recorder/avi/SampleFileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// Small enough that a crash loses little of the tail, large enough that 200 000 small chunks
// cost a few thousand system calls.
constexpr size_t kBufferCapacity = 64 * 1024;
constexpr size_t kHoleBlock = 4096;

[[noreturn]] void Fail(const char* text) { throw std::runtime_error(text); }

// The text followed by the system's reason: "File write failure: Disk quota exceeded".
[[noreturn]] void Fail(const char* text, int reason) { throw std::system_error(reason, std::generic_category(), text); }

SampleFileIO::FailureHook& Hook() {
    static SampleFileIO::FailureHook hook;
    return hook;
}

// The reason a test gives the call, or 0 when it runs.
int Injected(SampleFileIO::Call call, uint64_t position, uint64_t length) {
    const int reason = Hook() ? Hook()(call, position, length) : 0;
    if (reason != 0) errno = reason;
    return reason;
}

ssize_t PWrite(int fd, const void* data, size_t length, off_t position) {
    if (Injected(SampleFileIO::Call::Write, uint64_t(position), length)) return -1;
    return ::pwrite(fd, data, length, position);
}

int FTruncate(int fd, off_t size) {
    if (Injected(SampleFileIO::Call::Truncate, uint64_t(size), 0)) return -1;
    return ::ftruncate(fd, size);
}

int FAllocate(int fd, off_t start, off_t length) {
    if (Injected(SampleFileIO::Call::Allocate, uint64_t(start), uint64_t(length))) return -1;
    return ::fallocate(fd, 0, start, length);
}

bool IsZero(const uint8_t* data, size_t length) {
    static const uint8_t zeros[kHoleBlock] = {};
    return length <= kHoleBlock && std::memcmp(data, zeros, length) == 0;
}

}  // namespace

void SampleFileIO::SetFailureHookForTests(FailureHook hook) { Hook() = std::move(hook); }

SampleFileIO::SampleFileIO(const std::string& path, Holes holes) : holes_(holes) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) Fail("File open failure", errno);
    buffer_.reserve(kBufferCapacity);
}

SampleFileIO::~SampleFileIO() {
    if (fd_ < 0) return;
    try {
        flush();
    } catch (const std::exception&) {
        // The file is abandoned; what reached it stays.
    }
    ::close(fd_);
}

void SampleFileIO::Close() {
    if (fd_ < 0) Fail("File close failure");
    flush();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail("File close failure", errno);
}

void SampleFileIO::WriteAt(uint64_t position, const void* data, size_t length) {
    if (fd_ < 0) Fail("File write failure");
    flush();
    position_ = position;
    bufferStart_ = position;
    Write(data, length);
}

void SampleFileIO::Write(const void* data, size_t length) {
    if (fd_ < 0) Fail("File write failure");
    auto bytes = static_cast<const uint8_t*>(data);
    // A large write goes straight to the file, so whatever is gathered must reach it first.
    const bool direct = length >= kBufferCapacity / 2;
    if (direct || buffer_.size() + length > kBufferCapacity) flush();
    if (direct) {
        storeAll(position_, bytes, length);
        position_ += length;
        bufferStart_ = position_;
        return;
    }
    if (buffer_.empty()) bufferStart_ = position_;
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    position_ += length;
}

void SampleFileIO::Flush() {
    if (fd_ < 0) Fail("File write failure");
    flush();
}

void SampleFileIO::Seek(uint64_t position) {
    if (fd_ < 0) Fail("File write failure");
    flush();
    position_ = position;
    bufferStart_ = position;
}

void SampleFileIO::Truncate() {
    if (fd_ < 0) Fail("File truncate failure");
    flush();
    if (FTruncate(fd_, off_t(position_)) != 0) Fail("File truncate failure", errno);
}

uint64_t SampleFileIO::GetSize() {
    if (fd_ < 0) Fail("File size failure");
    flush();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail("File size failure", errno);
    return uint64_t(info.st_size);
}

bool SampleFileIO::SetSize(uint64_t size) {
    if (fd_ < 0) return false;
    flush();
    uint64_t current = GetSize();
    if (size > current && holes_ == Holes::Never) {
        int result = FAllocate(fd_, off_t(current), off_t(size - current));
        if (result == 0) return true;
        if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    }
    return FTruncate(fd_, off_t(size)) == 0;
}

bool SampleFileIO::Unlinked() const {
    struct stat info {};
    return fd_ >= 0 && ::fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

void SampleFileIO::flush() {
    if (buffer_.empty()) return;
    // A failure gives the gathered bytes up, so that no later flush writes them again.
    store(bufferStart_, buffer_.data(), buffer_.size());
    buffer_.clear();  // the buffer keeps its allocation for the next ones
    bufferStart_ = position_;
}

void SampleFileIO::storeAll(uint64_t position, const uint8_t* data, size_t length) {
    if (holes_ == Holes::Never) {
        store(position, data, length);
        return;
    }
    // Walk the write in blocks aligned to the file's offsets; blocks of zeros are skipped,
    // which leaves holes once a later write or the final size reaches past them.
    size_t done = 0;
    while (done < length) {
        uint64_t at = position + done;
        size_t piece = std::min(length - done, size_t(kHoleBlock - at % kHoleBlock));
        size_t run = 0;
        bool zero = IsZero(data + done, piece);
        while (done + run < length) {
            uint64_t runAt = position + done + run;
            size_t next = std::min(length - done - run, size_t(kHoleBlock - runAt % kHoleBlock));
            if (IsZero(data + done + run, next) != zero) break;
            run += next;
        }
        if (!zero) store(at, data + done, run);
        done += run;
    }
}

void SampleFileIO::store(uint64_t position, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = PWrite(fd_, data + done, length - done, off_t(position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) giveUp(position + done, n < 0 ? errno : ENOSPC);
        done += size_t(n);
        bytesStored_ += size_t(n);
    }
}

void SampleFileIO::giveUp(uint64_t storedEnd, int reason) {
    buffer_.clear();
    position_ = storedEnd;
    bufferStart_ = storedEnd;
    Fail("File write failure", reason);
}
