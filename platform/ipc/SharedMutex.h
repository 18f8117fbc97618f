#pragma once
// A named mutex shared by processes: robust (a holder that dies hands it on with its state
// marked as recovered), recursive for the thread that holds it, waited for with a time-out.
// It lives in a small shared-memory object of its own; the object also carries `userBytes`
// of data that only the mutex's holder touches.
//
// Open, Close: the owning thread, while no thread of this process holds the mutex.
// lock, unlock, userData: any thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ipc/SharedMemory.h"

namespace platform {

class SharedMutex {
public:
    enum class LockResult {
        Locked,     // taken
        Recovered,  // taken from a holder that died: the guarded data may be half-changed
        TimedOut,
        Failed,
    };

    SharedMutex() = default;
    ~SharedMutex() { Close(); }
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    bool Open(const std::string& name, size_t userBytes = 0, IpcScope scope = IpcScope::User);
    void Close();
    bool isOpen() const { return memory_.isOpen(); }
    bool createdNew() const { return memory_.createdNew(); }
    const std::string& error() const { return memory_.error(); }

    LockResult lock(std::chrono::milliseconds timeout);
    void unlock();
    // How often the calling thread took any SharedMutex (recovered takes count too), so that
    // one code path's takes can be counted apart from the process's other threads.
    static uint64_t timesTakenOnThisThread();

    // The data that travels with the mutex (zero in a fresh object); touch it only while
    // holding the mutex.
    void* userData() const;
    size_t userBytes() const { return userBytes_; }

private:
    SharedMemory memory_;
    size_t userBytes_ = 0;
};

// Holds a SharedMutex for a scope. Any thread.
class SharedMutexLock {
public:
    SharedMutexLock(SharedMutex& mutex, std::chrono::milliseconds timeout)
        : mutex_(mutex), result_(mutex.lock(timeout)) {}
    ~SharedMutexLock() {
        if (owns()) mutex_.unlock();
    }
    SharedMutexLock(const SharedMutexLock&) = delete;
    SharedMutexLock& operator=(const SharedMutexLock&) = delete;

    bool owns() const {
        return result_ == SharedMutex::LockResult::Locked || result_ == SharedMutex::LockResult::Recovered;
    }
    bool recovered() const { return result_ == SharedMutex::LockResult::Recovered; }
    explicit operator bool() const { return owns(); }

private:
    SharedMutex& mutex_;
    SharedMutex::LockResult result_;
};

}  // namespace platform
