#include "tests/recorder/capture/FlashingWindow.h"

#include <X11/Xlib.h>

#include <algorithm>

FlashingWindow::FlashingWindow(int x, int y, int width, int height, std::chrono::steady_clock::time_point first,
                               std::chrono::milliseconds period, bool numbered) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    thread_ = std::thread([this, first, period, numbered] { Run(first, period, numbered); });
}

FlashingWindow::~FlashingWindow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void FlashingWindow::Fill(unsigned long pixel) {
    XSetWindowBackground(display_, window_, pixel);
    XClearWindow(display_, window_);
    XSync(display_, False);
}

void FlashingWindow::Run(std::chrono::steady_clock::time_point first, std::chrono::milliseconds period,
                         bool numbered) {
    const int screen = DefaultScreen(display_);
    bool white = false;
    unsigned long number = 0;
    for (auto next = first; !stop_; next += period) {
        while (!stop_ && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_until(std::min(next, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
        if (stop_) return;
        white = !white;
        number = std::min(number + 1, 31ul);
        const unsigned long pixel = white ? WhitePixel(display_, screen) : BlackPixel(display_, screen);
        const auto asked = std::chrono::steady_clock::now();
        // A 24-bit true-colour screen: red, green and blue bytes from the top.
        Fill(numbered ? (pixel & ~0xFF00ul) | (8 * number) << 8 : pixel);
        changes_.lock()->push_back({asked, std::chrono::steady_clock::now()});
    }
}
