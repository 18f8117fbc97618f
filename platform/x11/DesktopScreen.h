#pragma once
// The X11 side of desktop capture: one connection to the display, the monitors as RandR
// lists them, a shared-memory image per monitor that screen areas are read into, and the
// mouse cursor's image and the pointer's state. Used by one owner at a time (the desktop
// grabber, or the recorder's capture loop, each under its lock).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/RectLTRB.h"

struct _XDisplay;
class X11ErrorTrap;

// Pixels read from the screen: 4 bytes a pixel in memory order B,G,R,X, rows top-down.
struct BgrxImage {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The cursor as it was at one moment: its hot spot in root-window coordinates and its
// picture as premultiplied A,R,G,B words. No picture when the server cannot give one.
struct CursorSnapshot {
    int x = 0;
    int y = 0;
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
};

// The pointer as it is now: its position in root-window coordinates, the buttons held and
// the modifier keys held. `found` is false when the server gave no answer.
struct PointerState {
    bool found = false;
    int x = 0;
    int y = 0;
    bool leftButton = false;
    bool rightButton = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
};

class DesktopScreen {
public:
    DesktopScreen();
    ~DesktopScreen();
    DesktopScreen(const DesktopScreen&) = delete;
    DesktopScreen& operator=(const DesktopScreen&) = delete;

    // Connects to the display named by DISPLAY and makes one image per monitor. False (and
    // a log line) when there is no display or its pixels are neither 32-bit B,G,R,X nor a
    // 16-bit TrueColor format (5-6-5 or 5-5-5), which ReadArea widens to B,G,R,X.
    bool Open();
    // The screen's depth in bits once Open reached the display (also when it failed), else 0.
    int Depth() const { return depth_; }

    // The monitors found by Open, in RandR's order, in root-window coordinates.
    const std::vector<RectLTRB>& Monitors() const { return monitorRects_; }
    // Index of the primary monitor, else 0.
    size_t PrimaryMonitor() const { return primary_; }
    // The bounding box of the monitors as they are now (asks the server).
    RectLTRB QueryVirtualScreen();
    CursorSnapshot QueryCursor();
    // The pointer's position, buttons and modifiers (XQueryPointer).
    PointerState QueryPointer();
    // Reads `area` (root coordinates, inside monitor `index`) into that monitor's image.
    // Nothing when the server refused (the layout changed since Open); the program goes on.
    std::optional<BgrxImage> ReadArea(size_t index, const RectLTRB& area);

private:
    struct MonitorSurface;
    struct MonitorLayout {
        std::vector<RectLTRB> rects;
        size_t primary = 0;
    };

    MonitorLayout ListMonitors();
    std::unique_ptr<MonitorSurface> MakeSurface(const RectLTRB& rect);
    bool MakeSharedImage(MonitorSurface& surface);
    bool MakePlainImage(MonitorSurface& surface);
    bool HasSupportedFormat() const;
    void MakeWideningTable();
    BgrxImage Widen(MonitorSurface& surface, const RectLTRB& area, int stride);

    _XDisplay* display_ = nullptr;
    std::unique_ptr<X11ErrorTrap> trap_;
    unsigned long root_ = 0;
    bool useShm_ = false;
    bool hasXFixes_ = false;
    bool hasMonitorList_ = false;  // RandR 1.5 or later
    int depth_ = 0;
    std::vector<uint32_t> widening_;  // B,G,R,X of each 16-bit pixel, on a 16-bit screen
    std::vector<RectLTRB> monitorRects_;
    size_t primary_ = 0;
    std::vector<std::unique_ptr<MonitorSurface>> surfaces_;
};
