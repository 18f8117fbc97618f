#include "recorder/capture/DibCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }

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

void DibCanvas::DrawLine(int x0, int y0, int x1, int y1, int penWidth, uint32_t colorref) {
    const uint32_t rgb = ColorrefToRgb(colorref);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    const int low = -(penWidth - 1) / 2, high = penWidth / 2;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        for (int oy = low; oy <= high; ++oy)
            for (int ox = low; ox <= high; ++ox) SetPixel(x0 + ox, y0 + oy, rgb);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

void DibCanvas::DrawStarburst(int cx, int cy, int size, uint32_t colorref) {
    const int diagonal = (3 * size) / 4;
    DrawLine(cx - size, cy, cx + size, cy, 3, colorref);
    DrawLine(cx, cy + size, cx, cy - size, 3, colorref);
    DrawLine(cx - diagonal, cy - diagonal, cx + diagonal, cy + diagonal, 3, colorref);
    DrawLine(cx + diagonal, cy - diagonal, cx - diagonal, cy + diagonal, 3, colorref);
}
