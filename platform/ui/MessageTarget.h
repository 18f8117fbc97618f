#pragma once
// Window messages between the program's parts. A MessageTarget is anything that receives
// the program's message numbers (a window, the model's helper window); it is known to the
// rest of the program by its handle, like a window handle.
//
// postMessage may be called from any thread: the message becomes a queued Qt event handled
// later on the target's own (GUI) thread. A message posted to a target that is gone, or that
// goes away before the message is handled, is dropped and its payload freed.
// sendMessage runs the handler at once and is for the target's own thread only; called from
// another thread it posts instead and returns 0, so a worker never blocks on the GUI thread.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/MessageId.h"

class QObject;

using WindowHandle = uint64_t;  // 0 is no window
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

struct Message {
    MessageId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    // Data the message carries and owns (a path, a copied block); freed with the message.
    std::any payload;
};

class MessageTarget {
public:
    // Must be constructed on the thread that will handle the messages (the GUI thread),
    // after the QCoreApplication exists.
    MessageTarget();
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    WindowHandle handle() const { return handle_; }

    // Handles one message on the target's thread. The default handles nothing and returns 0.
    virtual LResult onMessage(Message& message);

private:
    class Mailbox;
    friend bool postMessage(WindowHandle, MessageId, WParam, LParam, std::any);
    friend LResult sendMessage(WindowHandle, MessageId, WParam, LParam, std::any);
    WindowHandle handle_;
    std::unique_ptr<Mailbox> mailbox_;
};

// A target that hands every message to a function; for helper windows and tests.
class FunctionMessageTarget : public MessageTarget {
public:
    using Handler = std::function<LResult(Message&)>;
    explicit FunctionMessageTarget(Handler handler) : handler_(std::move(handler)) {}
    LResult onMessage(Message& message) override { return handler_ ? handler_(message) : 0; }

private:
    Handler handler_;
};

// Any thread. False when the target does not exist (the payload is then freed at once).
bool postMessage(WindowHandle target, MessageId id, WParam wParam = 0, LParam lParam = 0,
                 std::any payload = {});
// The target's thread; see above for other threads. 0 when the target does not exist.
LResult sendMessage(WindowHandle target, MessageId id, WParam wParam = 0, LParam lParam = 0,
                    std::any payload = {});
// True while a target with this handle exists. Any thread.
bool isWindow(WindowHandle target);
