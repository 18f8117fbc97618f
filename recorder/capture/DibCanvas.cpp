#include "recorder/capture/DibCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }

// Products of two coordinates of 64 bits.
using Wide = __int128;

// `numerator` / `denominator` (above 0) rounded to the nearest whole number, halves up.
int64_t NearestQuotient(Wide numerator, int64_t denominator) {
    const Wide twice = 2 * numerator + denominator, divisor = Wide(2) * denominator;
    Wide quotient = twice / divisor;
    if (twice % divisor != 0 && twice < 0) --quotient;
    return int64_t(quotient);
}

uint32_t ColorrefToRgb(uint32_t colorref) {
    return Rgb(uint8_t(colorref), uint8_t(colorref >> 8), uint8_t(colorref >> 16));
}

void StoreRow(uint8_t* out, const uint8_t* in, int count, int bits) {
    switch (bits) {
        case 32:
            std::memcpy(out, in, size_t(count) * 4);
            return;
        case 24:
            for (int i = 0; i < count; ++i, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            return;
        case 16:
            for (int i = 0; i < count; ++i, in += 4, out += 2) {
                const uint16_t word = uint16_t((in[2] >> 3) << 10 | (in[1] >> 3) << 5 | (in[0] >> 3));
                std::memcpy(out, &word, 2);
            }
            return;
        default:
            for (int i = 0; i < count; ++i, in += 4) *out++ = PaletteIndex(in[2], in[1], in[0]);
    }
}

}  // namespace

uint8_t* DibCanvas::Row(int y) const { return bits_ + uint64_t(format_.height() - 1 - y) * format_.stride; }

void DibCanvas::StoreScreenRows(const BgrxImage& image, int x, int y) {
    const int left = std::max(0, -x), right = std::min(image.width, format_.width() - x);
    if (left >= right) return;
    const int bytesPerPixel = format_.bits() / 8;
    for (int row = std::max(0, -y); row < image.height && y + row < format_.height(); ++row) {
        const uint8_t* in = image.data + size_t(row) * image.stride + size_t(left) * 4;
        uint8_t* out = Row(y + row) + size_t(x + left) * bytesPerPixel;
        StoreRow(out, in, right - left, format_.bits());
    }
}

uint32_t DibCanvas::Pixel(int x, int y) const {
    const uint8_t* row = Row(y);
    switch (format_.bits()) {
        case 32:
        case 24: {
            const uint8_t* p = row + size_t(x) * (format_.bits() / 8);
            return Rgb(p[2], p[1], p[0]);
        }
        case 16: {
            uint16_t word;
            std::memcpy(&word, row + size_t(x) * 2, 2);
            auto expand = [](int five) { return uint8_t(five << 3 | five >> 2); };
            return Rgb(expand(word >> 10 & 31), expand(word >> 5 & 31), expand(word & 31));
        }
        default:
            return format_.colorTable[row[x]] & 0xFFFFFF;
    }
}

void DibCanvas::SetPixel(int x, int y, uint32_t rgb) {
    if (!Inside(x, y)) return;
    const uint8_t red = uint8_t(rgb >> 16), green = uint8_t(rgb >> 8), blue = uint8_t(rgb);
    const uint8_t pixel[4] = {blue, green, red, 0};
    uint8_t* row = Row(y);
    StoreRow(row + size_t(x) * (format_.bits() / 8), pixel, 1, format_.bits());
}

void DibCanvas::DrawCursor(const CursorSnapshot& cursor, int x, int y) {
    for (int row = 0; row < cursor.height; ++row) {
        for (int column = 0; column < cursor.width; ++column) {
            const uint32_t argb = cursor.argb[size_t(row) * cursor.width + column];
            const uint32_t alpha = argb >> 24;
            if (alpha == 0 || !Inside(x + column, y + row)) continue;
            const uint32_t under = Pixel(x + column, y + row);
            auto channel = [&](int shift) {
                const uint32_t value = (argb >> shift & 0xFF) + (under >> shift & 0xFF) * (255 - alpha) / 255;
                return uint8_t(std::min<uint32_t>(value, 255));
            };
            SetPixel(x + column, y + row, Rgb(channel(16), channel(8), channel(0)));
        }
    }
}

void DibCanvas::DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int penWidth, uint32_t colorref) {
    const uint32_t rgb = ColorrefToRgb(colorref);
    const bool alongX = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    const int64_t major0 = alongX ? x0 : y0, minor0 = alongX ? y0 : x0;
    const int64_t majorDelta = alongX ? x1 - x0 : y1 - y0, minorDelta = alongX ? y1 - y0 : x1 - x0;
    const int64_t steps = std::llabs(majorDelta);  // the end point is not drawn
    if (steps == 0) return;
    const int64_t majorExtent = alongX ? format_.width() : format_.height();
    const int64_t minorExtent = alongX ? format_.height() : format_.width();
    const int low = -(penWidth - 1) / 2, high = penWidth / 2;
    // Only the steps whose pen reaches into the frame are walked, so a line of any length
    // costs at most the frame's size.
    const int64_t firstMajor = -high, lastMajor = majorExtent - 1 - low;
    const int64_t from = std::max<int64_t>(0, majorDelta > 0 ? firstMajor - major0 : major0 - lastMajor);
    const int64_t until = std::min<int64_t>(steps - 1, majorDelta > 0 ? lastMajor - major0 : major0 - firstMajor);
    for (int64_t step = from; step <= until; ++step) {
        const int64_t major = major0 + (majorDelta > 0 ? step : -step);
        const int64_t minor = minor0 + NearestQuotient(Wide(step) * minorDelta, steps);
        if (minor + high < 0 || minor + low >= minorExtent) continue;
        for (int across = low; across <= high; ++across)
            for (int along = low; along <= high; ++along) {
                const int x = int(alongX ? major + along : minor + across);
                const int y = int(alongX ? minor + across : major + along);
                SetPixel(x, y, rgb);
            }
    }
}

void DibCanvas::DrawStarburst(int cx, int cy, int size, uint32_t colorref) {
    const int64_t length = size, diagonal = (3 * length) / 4;
    DrawLine(cx - length, cy, cx + length, cy, 3, colorref);
    DrawLine(cx, cy + length, cx, cy - length, 3, colorref);
    DrawLine(cx - diagonal, cy - diagonal, cx + diagonal, cy + diagonal, 3, colorref);
    DrawLine(cx + diagonal, cy - diagonal, cx - diagonal, cy + diagonal, 3, colorref);
}
