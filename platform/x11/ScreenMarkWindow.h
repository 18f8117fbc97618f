#pragma once
// A mark drawn around a screen area without touching it: an override-redirect X window (the
// window manager leaves it alone, it never takes the focus) shaped with XShape to a band
// around the area, so it covers nothing inside it and is never part of a read of the area.
// The window has its own display connection. One thread at a time (its owner serialises).
#include <cstdint>
#include <memory>

#include "platform/RectLTRB.h"

struct _XDisplay;
class X11ErrorTrap;

class ScreenMarkWindow {
public:
    ScreenMarkWindow();
    ~ScreenMarkWindow();
    ScreenMarkWindow(const ScreenMarkWindow&) = delete;
    ScreenMarkWindow& operator=(const ScreenMarkWindow&) = delete;

    // Connects to the display and makes the (unmapped) window. False without a display.
    bool Open();
    // Shapes the window to `outer` minus `outer` inset by `thickness`, paints its outermost
    // `edgeWidth` pixels in `edge` and the rest of the band in `fill` (colours 0xRRGGBB),
    // raises it and shows it. The server has it when this returns.
    void Show(const RectLTRB& outer, int thickness, int edgeWidth, uint32_t edge, uint32_t fill);
    // Takes the window off the screen; the server has done so when this returns.
    void Hide();
    bool isShown() const { return shown_; }

private:
    void Paint(int width, int height, int edgeWidth, uint32_t edge, uint32_t fill);

    _XDisplay* display_ = nullptr;
    std::unique_ptr<X11ErrorTrap> trap_;
    unsigned long window_ = 0;
    RectLTRB shape_;
    int thickness_ = -1;
    bool shown_ = false;
};
