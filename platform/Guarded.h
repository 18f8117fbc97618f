#pragma once
// State shared between threads lives in one Guarded<T>: the only way to it is lock(),
// which returns a guard that gives access with ->, so no access can forget the lock.
#include <mutex>
#include <utility>

template <typename T, typename Mutex = std::mutex>
class Guarded {
public:
    class Access {
    public:
        Access(T& value, Mutex& mutex) : lock_(mutex), value_(&value) {}
        T* operator->() { return value_; }
        T& operator*() { return *value_; }
        std::unique_lock<Mutex>& lock() { return lock_; }

    private:
        std::unique_lock<Mutex> lock_;
        T* value_;
    };

    Guarded() = default;
    template <typename... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Access lock() { return Access(value_, mutex_); }

private:
    Mutex mutex_;
    T value_;
};
