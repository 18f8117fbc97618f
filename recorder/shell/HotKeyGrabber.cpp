#include "recorder/shell/HotKeyGrabber.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/x11/X11ErrorTrap.h"
#include "recorder/keys/KeyTable.h"

namespace {
constexpr MessageId kWmHotKey = 0x0312;
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
}  // namespace

HotKeyGrabber::HotKeyGrabber(WindowHandle target) : target_(target) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    X11ErrorTrap::Install();
    {
        auto connection = connection_.lock();
        connection->display = display;
        connection->trap = std::make_unique<X11ErrorTrap>(display);
    }
    if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    reader_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

HotKeyGrabber::~HotKeyGrabber() {
    if (reader_.joinable()) {
        reader_.request_stop();
        if (wakeFds_[1] >= 0) (void)!write(wakeFds_[1], "x", 1);
        reader_.join();
    }
    auto connection = connection_.lock();
    if (connection->display) {
        for (auto& [id, grab] : connection->grabs) Ungrab(*connection, grab);
        connection->trap.reset();
        XCloseDisplay(connection->display);
        connection->display = nullptr;
    }
    for (int fd : wakeFds_)
        if (fd >= 0) close(fd);
}

bool HotKeyGrabber::Register(int id, int modifiers, int vk) {
    auto connection = connection_.lock();
    Display* display = connection->display;
    const KeyEntry* key = KeyTable::FindByVk(vk);
    if (!display || !key) return false;
    if (auto old = connection->grabs.find(id); old != connection->grabs.end()) {
        Ungrab(*connection, old->second);
        connection->grabs.erase(old);
    }
    const Grab grab{XKeysymToKeycode(display, key->keysym), KeyTable::HotKeyModifiersToX(modifiers)};
    if (grab.keycode == 0) return false;
    X11ErrorTrap::Install();
    XSync(display, False);
    connection->trap->TakeError();
    const Window root = DefaultRootWindow(display);
    for (unsigned variant : kLockVariants)
        XGrabKey(display, int(grab.keycode), grab.modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (connection->trap->TakeError() != 0) {
        Ungrab(*connection, grab);  // the variants that did succeed
        XSync(display, False);
        connection->trap->TakeError();
        return false;
    }
    connection->grabs[id] = grab;
    return true;
}

void HotKeyGrabber::Unregister(int id) {
    auto connection = connection_.lock();
    auto found = connection->grabs.find(id);
    if (found == connection->grabs.end()) return;
    Ungrab(*connection, found->second);
    connection->grabs.erase(found);
    XSync(connection->display, False);
    connection->trap->TakeError();
}

void HotKeyGrabber::UnregisterAll() {
    for (int id = 1; id <= 4; ++id) Unregister(id);
}

void HotKeyGrabber::Ungrab(Connection& connection, const Grab& grab) {
    const Window root = DefaultRootWindow(connection.display);
    for (unsigned variant : kLockVariants) XUngrabKey(connection.display, int(grab.keycode), grab.modifiers | variant, root);
}

void HotKeyGrabber::Dispatch(Connection& connection) {
    while (XPending(connection.display) > 0) {
        XEvent event;
        XNextEvent(connection.display, &event);
        if (event.type != KeyPress) continue;
        const unsigned state = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask);
        for (const auto& [id, grab] : connection.grabs)
            if (grab.keycode == event.xkey.keycode && grab.modifiers == state) postMessage(target_, kWmHotKey, WParam(id), 0);
    }
}

void HotKeyGrabber::Run(std::stop_token stop) {
    int fd = -1;
    {
        auto connection = connection_.lock();
        fd = ConnectionNumber(connection->display);
    }
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        poll(fds, wakeFds_[0] >= 0 ? 2 : 1, 100);  // also picks up events queued by a register's sync
        auto connection = connection_.lock();
        Dispatch(*connection);
    }
}
