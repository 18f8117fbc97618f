#include "platform/x11/ScreenMarkWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/DiagnosticLog.h"
#include "platform/x11/X11ErrorTrap.h"

ScreenMarkWindow::ScreenMarkWindow() = default;

ScreenMarkWindow::~ScreenMarkWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XSync(display_, False);
    trap_.reset();
    XCloseDisplay(display_);
}

bool ScreenMarkWindow::Open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        platform::LogLine(-1, "ScreenMarkWindow: no X display; the recorded area is not marked\n");
        return false;
    }
    trap_ = std::make_unique<X11ErrorTrap>(display_);
    X11ErrorTrap::Install();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.save_under = True;
    const int screen = DefaultScreen(display_);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWSaveUnder, &attributes);
    // No input region: clicks on the mark go to the windows below it.
    XShapeCombineRectangles(display_, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XStoreName(display_, window_, "Zorvex2 area");
    XSync(display_, False);
    return trap_->TakeError() == 0;
}

void ScreenMarkWindow::Show(const RectLTRB& outer, int thickness, int edgeWidth, uint32_t edge, uint32_t fill) {
    if (!display_ || outer.width() <= 0 || outer.height() <= 0) return;
    X11ErrorTrap::Install();
    const int width = outer.width(), height = outer.height();
    if (outer.width() != shape_.width() || outer.height() != shape_.height() || thickness != thickness_) {
        XRectangle band[4] = {
            {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(thickness)},
            {0, static_cast<short>(height - thickness), static_cast<unsigned short>(width),
             static_cast<unsigned short>(thickness)},
            {0, 0, static_cast<unsigned short>(thickness), static_cast<unsigned short>(height)},
            {static_cast<short>(width - thickness), 0, static_cast<unsigned short>(thickness),
             static_cast<unsigned short>(height)},
        };
        XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, band, 4, ShapeSet, Unsorted);
        thickness_ = thickness;
    }
    XMoveResizeWindow(display_, window_, outer.left, outer.top, width, height);
    shape_ = outer;
    if (!shown_) XMapRaised(display_, window_);
    else XRaiseWindow(display_, window_);
    shown_ = true;
    Paint(width, height, edgeWidth, edge, fill);
    XSync(display_, False);
    trap_->TakeError();
}

void ScreenMarkWindow::Paint(int width, int height, int edgeWidth, uint32_t edge, uint32_t fill) {
    GC gc = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc, edge);
    XFillRectangle(display_, window_, gc, 0, 0, width, height);
    XSetForeground(display_, gc, fill);
    if (width > 2 * edgeWidth && height > 2 * edgeWidth)
        XFillRectangle(display_, window_, gc, edgeWidth, edgeWidth, width - 2 * edgeWidth, height - 2 * edgeWidth);
    XFreeGC(display_, gc);
}

void ScreenMarkWindow::Hide() {
    if (!display_ || !shown_) return;
    X11ErrorTrap::Install();
    XUnmapWindow(display_, window_);
    XSync(display_, False);
    trap_->TakeError();
    shown_ = false;
}
