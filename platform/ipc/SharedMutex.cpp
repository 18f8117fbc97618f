#include "platform/ipc/SharedMutex.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {
namespace {

constexpr uint32_t kMutexMagic = 0x58544D50;  // "PMTX"
constexpr size_t kUserDataOffset = 128;

struct MutexBlock {
    std::atomic<uint32_t> magic;
    uint32_t reserved;
    pthread_mutex_t mutex;
};
static_assert(sizeof(MutexBlock) <= kUserDataOffset);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

MutexBlock* Block(void* data) { return static_cast<MutexBlock*>(data); }

// Runs under the object's creation lock: a block whose creator died before finishing is
// prepared again.
void PrepareBlock(void* data, size_t) {
    MutexBlock* block = Block(data);
    if (block->magic.load(std::memory_order_acquire) == kMutexMagic) return;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&block->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    block->magic.store(kMutexMagic, std::memory_order_release);
}

timespec Deadline(std::chrono::milliseconds timeout) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanoseconds = now.tv_nsec + static_cast<long long>(timeout.count() % 1000) * 1000000LL;
    now.tv_sec += static_cast<time_t>(timeout.count() / 1000 + nanoseconds / 1000000000LL);
    now.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    return now;
}

}  // namespace

bool SharedMutex::Open(const std::string& name, size_t userBytes, IpcScope scope) {
    Close();
    userBytes_ = userBytes;
    // An earlier build may have kept fewer user bytes: the object is grown, its start as it was.
    return memory_.Open(name, kUserDataOffset + userBytes, PrepareBlock, scope, Smaller::Grow);
}

void SharedMutex::Close() {
    memory_.Close();
    userBytes_ = 0;
}

namespace {
thread_local uint64_t g_takenOnThisThread = 0;
}  // namespace

uint64_t SharedMutex::timesTakenOnThisThread() { return g_takenOnThisThread; }

SharedMutex::LockResult SharedMutex::lock(std::chrono::milliseconds timeout) {
    if (!memory_.isOpen()) return LockResult::Failed;
    MutexBlock* block = Block(memory_.data());
    const timespec deadline = Deadline(timeout);
    int result;
    do {
        result = pthread_mutex_clocklock(&block->mutex, CLOCK_MONOTONIC, &deadline);
    } while (result == EINTR);
    switch (result) {
    case 0:
        ++g_takenOnThisThread;
        return LockResult::Locked;
    case EOWNERDEAD:
        pthread_mutex_consistent(&block->mutex);
        ++g_takenOnThisThread;
        return LockResult::Recovered;
    case ETIMEDOUT:
        return LockResult::TimedOut;
    default:
        return LockResult::Failed;
    }
}

void SharedMutex::unlock() {
    if (memory_.isOpen()) pthread_mutex_unlock(&Block(memory_.data())->mutex);
}

void* SharedMutex::userData() const {
    if (!memory_.isOpen() || userBytes_ == 0) return nullptr;
    return static_cast<char*>(memory_.data()) + kUserDataOffset;
}

}  // namespace platform
