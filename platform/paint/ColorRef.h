#pragma once
// Windows colour values: 0x00BBGGRR. Pixels of 32-bit images (0xAARRGGBB) are QRgb values
// and are never mixed with these without a conversion below. Any thread.
#include <cstdint>

class QColor;

using COLORREF = uint32_t;

constexpr COLORREF RGB(int red, int green, int blue) {
    return static_cast<COLORREF>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF colour) { return static_cast<int>(colour & 0xFF); }
constexpr int GetGValue(COLORREF colour) { return static_cast<int>((colour >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF colour) { return static_cast<int>((colour >> 16) & 0xFF); }

// The same colour as an opaque 32-bit pixel value 0xFFRRGGBB, and back (alpha dropped).
constexpr uint32_t ColorRefToPixel(COLORREF colour) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<uint32_t>(GetGValue(colour)) << 8) | static_cast<uint32_t>(GetBValue(colour));
}
constexpr COLORREF PixelToColorRef(uint32_t pixel) {
    return RGB(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
               static_cast<int>(pixel & 0xFF));
}

// Conversions to and from Qt's colour (opaque). Any thread.
QColor ColorRefToQColor(COLORREF colour);
COLORREF QColorToColorRef(const QColor& colour);
