#include "tests/recorder/capture/PictureWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <cstring>

uint32_t PictureWindow::Colour(int x, int y, int width, int height) {
    // A red ramp across, a green ramp down, and a blue block in the top-left corner only.
    const uint32_t red = uint32_t(x * 255 / (width - 1)), green = uint32_t(y * 255 / (height - 1));
    const uint32_t blue = x < width / 3 && y < height / 4 ? 255 : 40;
    return red << 16 | green << 8 | blue;
}

namespace {

// 0xRRGGBB as a pixel value of `image`'s TrueColor format: each channel's top bits in its mask.
unsigned long ScreenValue(const XImage* image, uint32_t rgb) {
    auto channel = [](uint32_t value, unsigned long mask) {
        const int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
        return (static_cast<unsigned long>(value & 0xFF) >> (8 - bits)) << shift;
    };
    return channel(rgb >> 16, image->red_mask) | channel(rgb >> 8, image->green_mask) | channel(rgb, image->blue_mask);
}

}  // namespace

PictureWindow::PictureWindow(int x, int y, int width, int height) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, unsigned(width), unsigned(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    // The picture in the screen's own TrueColor format, whatever its depth.
    const int depth = DefaultDepth(display_, screen);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), unsigned(depth), ZPixmap, 0, nullptr,
                                 unsigned(width), unsigned(height), 32, 0);
    // XDestroyImage frees the pixels with free().
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            XPutPixel(image, column, row, ScreenValue(image, Colour(column, row, width, height)));
    // The picture is the window's background, so the server repaints it wherever a window
    // that covered it (an area mark) goes away.
    const Pixmap background = XCreatePixmap(display_, window_, unsigned(width), unsigned(height), unsigned(depth));
    GC gc = XCreateGC(display_, background, 0, nullptr);
    XPutImage(display_, background, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(display_, gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(display_, window_, background);
    XFreePixmap(display_, background);
    XClearWindow(display_, window_);
    XSync(display_, False);
}

PictureWindow::~PictureWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

uint32_t PictureWindow::ScreenPixel(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void PictureWindow::MovePointer(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XSync(display_, False);
}

void PictureWindow::PressButton(int button, bool down) {
    XTestFakeButtonEvent(display_, unsigned(button), down ? True : False, 0);
    XSync(display_, False);
}

void PictureWindow::PressKey(unsigned long keysym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down ? True : False, 0);
    XSync(display_, False);
}
