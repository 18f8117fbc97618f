#include "effects/MaskBlend.h"

#include <algorithm>
#include <array>

QImage MaskOf(const QImage& painted) {
    if (painted.isNull()) return QImage();
    const QImage source = painted.format() == QImage::Format_RGB32 || painted.format() == QImage::Format_ARGB32
                              ? painted
                              : painted.convertToFormat(QImage::Format_RGB32);
    QImage mask(source.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < source.width(); ++x) out[x] = uchar(qBlue(in[x]));
    }
    return mask;
}

void BlendMask(const QImage& mask, int maskX, int maskY, RectLTRB area, const FrameView& frame, COLORREF colour,
               float transparency) {
    if (mask.isNull() || frame.empty() || mask.format() != QImage::Format_Grayscale8) return;
    area.left = std::max({area.left, 0, maskX});
    area.top = std::max({area.top, 0, maskY});
    area.right = std::min({area.right, frame.width(), maskX + mask.width()});
    area.bottom = std::min({area.bottom, frame.height(), maskY + mask.height()});
    if (area.left >= area.right || area.top >= area.bottom) return;

    // Per mask value: the frame's share a, and the colour's part of each byte.
    std::array<float, 256> share{};
    std::array<std::array<float, 256>, 3> colourPart{};
    const float parts[3] = {float(GetBValue(colour)), float(GetGValue(colour)), float(GetRValue(colour))};
    for (int m = 1; m < 256; ++m) {
        float a = transparency - 1.0f + 255.0f / float(m);
        a = a > 0.0f ? std::min(a, 1.0f) : 0.0f;
        share[size_t(m)] = a;
        for (int c = 0; c < 3; ++c) colourPart[size_t(c)][size_t(m)] = parts[c] * (1.0f - a);
    }
    auto blend = [&](size_t c, size_t m, uint8_t byte) {
        const float value = colourPart[c][m] + float(byte) * share[m];
        return uint8_t(std::clamp(value, 0.0f, 255.0f));
    };
    // Most mask pixels are fully on (the box, the inside of the letters): their results, the
    // same expression for every byte value, come from a table.
    std::array<std::array<uint8_t, 256>, 3> full{};
    for (size_t c = 0; c < 3; ++c)
        for (int byte = 0; byte < 256; ++byte) full[c][size_t(byte)] = blend(c, 255, uint8_t(byte));
    for (int y = area.top; y < area.bottom; ++y) {
        const uchar* masks = mask.constScanLine(y - maskY) - maskX;
        uint8_t* pixel = frame.pixel(area.left, frame.height() - 1 - y);
        for (int x = area.left; x < area.right; ++x, pixel += 3) {
            const size_t m = masks[x];
            if (m == 255) {
                pixel[0] = full[0][pixel[0]];
                pixel[1] = full[1][pixel[1]];
                pixel[2] = full[2][pixel[2]];
            } else if (m != 0) {
                for (size_t c = 0; c < 3; ++c) pixel[c] = blend(c, m, pixel[c]);
            }
        }
    }
}

void BlendPicture(const QImage& picture, int x, int y, const FrameView& frame) {
    if (picture.isNull() || frame.empty() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
    const int left = std::max(x, 0), right = std::min(x + picture.width(), frame.width());
    const int top = std::max(y, 0), bottom = std::min(y + picture.height(), frame.height());
    for (int row = top; row < bottom; ++row) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(row - y)) - x;
        uint8_t* pixel = frame.pixel(left, frame.height() - 1 - row);
        for (int column = left; column < right; ++column, pixel += 3) {
            const QRgb source = in[column];
            const unsigned alpha = qAlpha(source);
            if (alpha == 0) continue;
            if (alpha == 255) {  // covers the byte: the picture's own
                pixel[0] = uint8_t(qBlue(source));
                pixel[1] = uint8_t(qGreen(source));
                pixel[2] = uint8_t(qRed(source));
                continue;
            }
            const unsigned keep = 255 - alpha;
            pixel[0] = uint8_t(qBlue(source) + (pixel[0] * keep + 127) / 255);
            pixel[1] = uint8_t(qGreen(source) + (pixel[1] * keep + 127) / 255);
            pixel[2] = uint8_t(qRed(source) + (pixel[2] * keep + 127) / 255);
        }
    }
}
