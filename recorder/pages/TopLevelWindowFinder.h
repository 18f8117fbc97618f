#pragma once
// Finds the top-level window under a point of the screen, for window picking: the clients of
// the window manager's _NET_CLIENT_LIST_STACKING from the top down, or, without a window
// manager, the root window's mapped children in stacking order. Over a client's own area it
// gives that area; over the frame band the window manager draws around it
// (_NET_FRAME_EXTENTS) it gives the framed rectangle. Its own display connection, with
// errors trapped (a window may go while it is looked at).
// The user-interface thread only.
#include <memory>
#include <optional>

#include "platform/RectLTRB.h"

struct _XDisplay;
class X11ErrorTrap;

struct PickedWindow {
    unsigned long window = 0;  // 0: nothing under the point
    RectLTRB rect;             // root coordinates, right and bottom exclusive
    bool client = false;       // the point lies on the client area
};

class TopLevelWindowFinder {
public:
    TopLevelWindowFinder();
    ~TopLevelWindowFinder();
    TopLevelWindowFinder(const TopLevelWindowFinder&) = delete;
    TopLevelWindowFinder& operator=(const TopLevelWindowFinder&) = delete;

    // The window at (x, y) in root coordinates, never `excluded` (the cover window).
    PickedWindow WindowAt(int x, int y, unsigned long excluded);
    // The area of `window` in root coordinates; nothing when it names no viewable window.
    std::optional<RectLTRB> ClientRect(unsigned long window);
    // The root window; 1 without a display (a success flag still).
    unsigned long Root() const;
    // Whether `window` still exists.
    bool Exists(unsigned long window);

private:
    bool Geometry(unsigned long window, RectLTRB& client);
    RectLTRB Framed(unsigned long window, const RectLTRB& client);

    _XDisplay* display_ = nullptr;
    std::unique_ptr<X11ErrorTrap> trap_;
};
