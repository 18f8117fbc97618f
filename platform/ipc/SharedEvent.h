#pragma once
// A named event shared by processes: manual reset (stays set until reset) or auto reset (one
// waiter takes it and it resets). Its state is one word in a small shared-memory object,
// waited on with a futex, so a process that dies at any point leaves nothing locked.
// The kind of reset is fixed by whoever creates the object.
//
// Open, Close: the owning thread, while no other thread of this process uses the event.
// set, reset, isSet, wait: any thread.
#include <chrono>
#include <string>

#include "platform/ipc/SharedMemory.h"

namespace platform {

class SharedEvent {
public:
    enum class Reset { Manual, Auto };

    SharedEvent() = default;
    ~SharedEvent() { Close(); }
    SharedEvent(const SharedEvent&) = delete;
    SharedEvent& operator=(const SharedEvent&) = delete;

    bool Open(const std::string& name, Reset reset, IpcScope scope = IpcScope::User);
    void Close() { memory_.Close(); }
    bool isOpen() const { return memory_.isOpen(); }
    bool createdNew() const { return memory_.createdNew(); }
    const std::string& error() const { return memory_.error(); }

    void set();
    void reset();
    bool isSet() const;
    // True when the event was set within the time-out (an auto-reset event is then reset).
    bool wait(std::chrono::milliseconds timeout);

private:
    SharedMemory memory_;
};

}  // namespace platform
