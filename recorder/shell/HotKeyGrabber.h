#pragma once
// The recorder's global hot keys: each is a key grab on the root window (XGrabKey, once for
// every combination of NumLock and CapsLock) on an X connection of its own, read by a thread
// of its own, which posts WM_HOTKEY with the hot key's id to the target. A combination that
// another client holds already is refused (BadAccess).
//
// Register/Unregister: the user-interface thread. The reading thread touches the connection
// only under the same lock.
#include <map>
#include <memory>
#include <thread>

#include "platform/Guarded.h"
#include "platform/ui/MessageTarget.h"

struct _XDisplay;
class X11ErrorTrap;

class HotKeyGrabber {
public:
    explicit HotKeyGrabber(WindowHandle target);
    ~HotKeyGrabber();
    HotKeyGrabber(const HotKeyGrabber&) = delete;
    HotKeyGrabber& operator=(const HotKeyGrabber&) = delete;

    // False when there is no X display.
    bool IsOpen() const { return connection_.lock()->display != nullptr; }
    // Grabs `vk` with the hot-key `modifiers` (1 Alt, 2 Ctrl, 4 Shift) for `id`, replacing
    // what `id` held. False when the key is unknown, or another client holds the combination.
    bool Register(int id, int modifiers, int vk);
    void Unregister(int id);
    void UnregisterAll();

private:
    struct Grab {
        unsigned keycode;
        unsigned modifiers;
    };
    struct Connection {
        _XDisplay* display = nullptr;
        std::unique_ptr<X11ErrorTrap> trap;
        std::map<int, Grab> grabs;
    };
    void Ungrab(Connection& connection, const Grab& grab);
    void Run(std::stop_token stop);
    void Dispatch(Connection& connection);

    WindowHandle target_;
    int wakeFds_[2] = {-1, -1};
    mutable Guarded<Connection> connection_;
    std::jthread reader_;
};
