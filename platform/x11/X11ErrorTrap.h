#pragma once
// Keeps X protocol errors on our own display connections from ending the program. Xlib's
// default handler exits on any error, and a read of the screen fails with one as soon as the
// monitor layout no longer matches what we set up. The handler is process-wide; errors on
// connections registered here are recorded, all others go on to the handler that was
// installed before (Xlib's default, or the toolkit's).

struct _XDisplay;

class X11ErrorTrap {
public:
    // Registers the connection. Any thread.
    explicit X11ErrorTrap(_XDisplay* display);
    // Unregisters it; errors arriving later go to the previous handler.
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Puts our handler in front again when someone replaced it since. Any thread; call it
    // before requests that may fail.
    static void Install();
    // The X error code of the last error on the connection since the previous call, 0 when
    // none. The thread that uses the connection.
    int TakeError();

private:
    _XDisplay* display_;
};
