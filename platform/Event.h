#pragma once
// An event in one process: manual reset (stays set until reset) or auto reset (one waiter
// takes it and it resets). Any thread may call every operation.
#include <chrono>
#include <condition_variable>
#include <mutex>

class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset = Reset::Auto, bool initiallySet = false)
        : manual_(reset == Reset::Manual), set_(initiallySet) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    // Waits until the event is set or the time-out passes; true when it was set.
    bool wait(std::chrono::milliseconds timeout);
    // Waits without a time-out. Only for threads that nothing else waits on.
    void waitForever();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    const bool manual_;
    bool set_;
};
