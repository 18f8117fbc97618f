#include "recorder/pages/TopLevelWindowFinder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/x11/X11ErrorTrap.h"

namespace {

bool Inside(const RectLTRB& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// A 32-bit property of `window` as a list of longs; empty when missing.
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name, Atom type) {
    const Atom atom = XInternAtom(display, name, True);
    std::vector<unsigned long> values;
    if (atom == None) return values;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, 65536, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && actualType == type) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

// The root's children, bottom first, as the server stacks them.
std::vector<unsigned long> RootChildren(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> list;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children)
        list.assign(children, children + count);
    if (children) XFree(children);
    return list;
}

}  // namespace

TopLevelWindowFinder::TopLevelWindowFinder() {
    display_ = XOpenDisplay(nullptr);
    if (display_) trap_ = std::make_unique<X11ErrorTrap>(display_);
}

TopLevelWindowFinder::~TopLevelWindowFinder() {
    trap_.reset();
    if (display_) XCloseDisplay(display_);
}

bool TopLevelWindowFinder::Geometry(unsigned long window, RectLTRB& client) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return false;
    client = {x, y, x + attributes.width, y + attributes.height};
    return trap_->TakeError() == 0;
}

RectLTRB TopLevelWindowFinder::Framed(unsigned long window, const RectLTRB& client) {
    const std::vector<unsigned long> extents = LongProperty(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() != 4) return client;
    // left, right, top, bottom
    return {client.left - int(extents[0]), client.top - int(extents[2]), client.right + int(extents[1]),
            client.bottom + int(extents[3])};
}

PickedWindow TopLevelWindowFinder::WindowAt(int x, int y, unsigned long excluded) {
    if (!display_) return {};
    X11ErrorTrap::Install();
    std::vector<unsigned long> stack =
        LongProperty(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    if (stack.empty()) stack = RootChildren(display_);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it == excluded) continue;
        RectLTRB client;
        if (!Geometry(*it, client)) continue;
        if (Inside(client, x, y)) return {*it, client, true};
        const RectLTRB framed = Framed(*it, client);
        if (Inside(framed, x, y)) return {*it, framed, false};
    }
    trap_->TakeError();
    return {};
}

std::optional<RectLTRB> TopLevelWindowFinder::ClientRect(unsigned long window) {
    if (!display_ || !window) return std::nullopt;
    X11ErrorTrap::Install();
    RectLTRB client;
    const bool found = Geometry(window, client);
    trap_->TakeError();
    return found ? std::optional<RectLTRB>(client) : std::nullopt;
}

unsigned long TopLevelWindowFinder::Root() const { return display_ ? DefaultRootWindow(display_) : 1; }

bool TopLevelWindowFinder::Exists(unsigned long window) {
    if (!display_ || !window) return false;
    X11ErrorTrap::Install();
    XWindowAttributes attributes{};
    const bool found = XGetWindowAttributes(display_, window, &attributes) != 0;
    return trap_->TakeError() == 0 && found;
}
