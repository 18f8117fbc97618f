#pragma once
// Drawing into one captured frame: a bottom-up bitmap of the capture format, addressed with
// top-down coordinates of the area (0, 0 is the area's top-left pixel). Everything outside
// the frame is clipped. Used under the capture lock by whichever thread captures.
#include <cstdint>

#include "platform/x11/DesktopScreen.h"
#include "recorder/capture/CaptureFormat.h"

class DibCanvas {
public:
    DibCanvas(uint8_t* bits, const CaptureFormat& format) : bits_(bits), format_(format) {}

    // Stores screen rows (B,G,R,X, top-down) with their top-left pixel at (x, y), converted to
    // the frame's bit count and turned bottom-up in the same pass.
    void StoreScreenRows(const BgrxImage& image, int x, int y);
    // The cursor's picture (premultiplied A,R,G,B) blended with its top-left pixel at (x, y).
    void DrawCursor(const CursorSnapshot& cursor, int x, int y);
    // A line of a pen `penWidth` wide from (x0, y0) to (x1, y1), the end point not drawn: at
    // each step along its longer axis the pixel nearest the line. Only the part inside the
    // frame is walked, whatever the line's length.
    void DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int penWidth, uint32_t colorref);
    // The click mark: four lines of a 3-pixel pen through (cx, cy), `size` long each way.
    void DrawStarburst(int cx, int cy, int size, uint32_t colorref);

    // One pixel as 0xRRGGBB (for tests and blending).
    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t rgb);

private:
    uint8_t* Row(int y) const;
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < format_.width() && y < format_.height(); }

    uint8_t* bits_;
    const CaptureFormat& format_;
};
