#pragma once
// An X client for the recording tests: a window without decorations showing a known,
// asymmetric picture (in the screen's TrueColor format, whatever its depth) at a place on the
// screen, and the pointer moved and pressed through XTEST. The test's own thread.
#include <cstdint>

struct _XDisplay;

class PictureWindow {
public:
    PictureWindow(int x, int y, int width, int height);
    ~PictureWindow();
    PictureWindow(const PictureWindow&) = delete;
    PictureWindow& operator=(const PictureWindow&) = delete;
    bool shown() const { return window_ != 0; }

    // The picture's colour (0xRRGGBB) at (x, y) of the window.
    static uint32_t Colour(int x, int y, int width, int height);

    // The screen's colour (0xRRGGBB) at (x, y) of the root window, as it is now.
    uint32_t ScreenPixel(int x, int y);
    void MovePointer(int x, int y);
    void PressButton(int button, bool down);
    // A key by its keysym (XK_Shift_L ...), pressed or released.
    void PressKey(unsigned long keysym, bool down);

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};
