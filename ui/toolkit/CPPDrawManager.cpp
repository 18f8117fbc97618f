#include "ui/toolkit/CPPDrawManager.h"

#include <QPainter>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/paint/Dc.h"
#include "ui/toolkit/Icon.h"
#include "ui/toolkit/ShadowWeights.h"

namespace {

constexpr int kBands = 64;
constexpr int kMaxTextureSide = 32767;  // the generators divide 32767 by the sides
constexpr COLORREF kWhite = 0xFFFFFF;

int Cube(int a) { return ((a * a * a) / 128) / 128; }

int PenStyleOf(int penType) {
    switch (penType) {
        case CPPDrawManager::PEN_DASH: return PS_DASH;
        case CPPDrawManager::PEN_DOT: return PS_DOT;
        case CPPDrawManager::PEN_DASHDOT: return PS_DASHDOT;
        case CPPDrawManager::PEN_DASHDOTDOT: return PS_DASHDOTDOT;
        default: return PS_SOLID;
    }
}

// The bitmap as 32-bit pixels 0xAARRGGBB, alpha 0 where the image has no alpha channel.
QImage ToDibPixels(const QImage& bitmap) {
    if (bitmap.hasAlphaChannel()) return bitmap.convertToFormat(QImage::Format_ARGB32);
    QImage pixels = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) row[x] &= 0x00FFFFFFu;
    }
    return pixels;
}

// The bitmap at width x height: a copy at its own size, else stretched to the nearest pixel.
QImage CompatibleCopy(const QImage& bitmap, int width, int height) {
    const QImage pixels = ToDibPixels(bitmap);
    if (pixels.width() == width && pixels.height() == height) return pixels;
    QImage stretched(width, height, QImage::Format_ARGB32);
    std::vector<int> columnOf(width);
    for (int x = 0; x < width; ++x) columnOf[x] = static_cast<int>(int64_t(x) * pixels.width() / width);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(pixels.constScanLine(int(int64_t(y) * pixels.height() / height)));
        auto* out = reinterpret_cast<uint32_t*>(stretched.scanLine(y));
        for (int x = 0; x < width; ++x) out[x] = in[columnOf[x]];
    }
    return stretched;
}

// The 64 bands from one colour to another over a length: each band that covers at least one
// pixel, as [begin, end) from the start and its colour.
template <class PaintBand>
void ForEachBand(int length, COLORREF from, COLORREF to, PaintBand paintBand) {
    for (int i = 0; i < kBands; ++i) {
        const int begin = (i * length) >> 6;
        const int end = ((i + 1) * length) >> 6;
        if (end <= begin) continue;
        paintBand(begin, end,
                  RGB((GetRValue(from) * (kBands - i) + GetRValue(to) * i) >> 6,
                      (GetGValue(from) * (kBands - i) + GetGValue(to) * i) >> 6,
                      (GetBValue(from) * (kBands - i) + GetBValue(to) * i) >> 6));
    }
}

}  // namespace

// --- backgrounds

void CPPDrawManager::FillBands(Dc& dc, const Rect& rect, bool horizontal, COLORREF from, COLORREF to) {
    if (rect.IsEmpty()) return;
    if (horizontal && dc.IsOverImage()) {
        // Left-to-right bands are the same on every row: lay one row out and stretch it over
        // the rectangle (64 narrow fills per row cost far more than one copy).
        QImage row(rect.Width(), 1, QImage::Format_RGB32);
        auto* pixels = reinterpret_cast<uint32_t*>(row.scanLine(0));
        ForEachBand(rect.Width(), from, to, [&](int begin, int end, COLORREF colour) {
            std::fill(pixels + begin, pixels + end, ColorRefToPixel(colour));
        });
        dc.StretchBlt(rect, row, Rect(0, 0, rect.Width(), 1), SRCCOPY);
        return;
    }
    const int start = horizontal ? rect.left : rect.top;
    ForEachBand(horizontal ? rect.Width() : rect.Height(), from, to, [&](int begin, int end, COLORREF colour) {
        dc.FillSolidRect(horizontal ? Rect(start + begin, rect.top, start + end, rect.bottom)
                                    : Rect(rect.left, start + begin, rect.right, start + end),
                         colour);
    });
}

void CPPDrawManager::PaintBackground(Dc& dc, int effect, const Rect& rect, COLORREF colour, COLORREF middleColour,
                                     COLORREF endColour, int granularity, int blendPercent) {
    if (rect.IsEmpty()) return;
    const int halfWidth = rect.Width() / 2;
    const int halfHeight = rect.Height() / 2;
    switch (effect) {
        case EFFECT_HGRADIENT: FillBands(dc, rect, true, colour, endColour); return;
        case EFFECT_VGRADIENT: FillBands(dc, rect, false, colour, endColour); return;
        case EFFECT_HCGRADIENT:
            FillBands(dc, Rect(rect.left, rect.top, rect.left + halfWidth, rect.bottom), true, colour, endColour);
            FillBands(dc, Rect(rect.left + halfWidth, rect.top, rect.right, rect.bottom), true, endColour, colour);
            return;
        case EFFECT_VCGRADIENT:
            FillBands(dc, Rect(rect.left, rect.top, rect.right, rect.top + halfHeight), false, colour, endColour);
            FillBands(dc, Rect(rect.left, rect.top + halfHeight, rect.right, rect.bottom), false, endColour, colour);
            return;
        case EFFECT_3HGRADIENT:
            FillBands(dc, Rect(rect.left, rect.top, rect.left + halfWidth, rect.bottom), true, colour, middleColour);
            FillBands(dc, Rect(rect.left + halfWidth, rect.top, rect.right, rect.bottom), true, middleColour, endColour);
            return;
        case EFFECT_3VGRADIENT:
            FillBands(dc, Rect(rect.left, rect.top, rect.right, rect.top + halfHeight), false, colour, middleColour);
            FillBands(dc, Rect(rect.left, rect.top + halfHeight, rect.right, rect.bottom), false, middleColour, endColour);
            return;
        default: break;
    }
    if (effect >= EFFECT_NOISE && effect <= EFFECT_METAL) {
        if (BuildTexture(effect, rect.Width(), rect.Height(), colour, middleColour, endColour, granularity, blendPercent))
            dib_.BlitTo(dc, rect.left, rect.top);
        return;
    }
    dc.FillSolidRect(rect, colour);
}

bool CPPDrawManager::BuildTexture(int effect, int width, int height, COLORREF colour, COLORREF middleColour,
                                  COLORREF endColour, int granularity, int blendPercent) {
    if (width > kMaxTextureSide || height > kMaxTextureSide) return false;
    if (!dib_.Allocate(width, height, 8)) return false;
    const int g = std::clamp(granularity, 0, 255);
    const int W = width;
    const int H = height;

    auto mix = [](COLORREF a, COLORREF b, int i, int channelShift) {
        const int ca = int((a >> channelShift) & 0xFF);
        const int cb = int((b >> channelShift) & 0xFF);
        return ((128 - i) * ca + i * cb) / 128;
    };
    for (int i = 0; i <= 128; ++i)
        dib_.SetPaletteEntry(i, mix(endColour, middleColour, i, 0), mix(endColour, middleColour, i, 8),
                             mix(endColour, middleColour, i, 16));
    for (int i = 1; i <= 128; ++i)
        dib_.SetPaletteEntry(127 + i, mix(middleColour, colour, i, 0), mix(middleColour, colour, i, 8),
                             mix(middleColour, colour, i, 16));
    dib_.TintPalette(colour, std::min(blendPercent, 100));

    const int m = std::max(2 * g, 1);
    const int t = 32767 / m;
    auto noise = [&] { return rand_() / t - g; };
    uint8_t* bits = dib_.Bits();
    const int stride = dib_.Stride();
    // r counts rows from the bottom of the picture (the first row in memory), c columns.
    auto forEachPixel = [&](const std::function<int(int r, int c, int value)>& valueOf) {
        for (int r = 0; r < H; ++r) {
            uint8_t* row = bits + static_cast<size_t>(r) * stride;
            for (int c = 0; c < W; ++c) row[c] = static_cast<uint8_t>(valueOf(r, c, row[c]));
        }
    };

    switch (effect) {
        case EFFECT_NOISE: forEachPixel([&](int, int, int) { return rand_() / t + 128 - g; }); break;
        case EFFECT_DIAGSHADE: {
            const int s = (255 - 2 * g) / 2;
            forEachPixel([&](int r, int c, int) { return g + s * r / H + s * (W - c) / W + noise(); });
            break;
        }
        case EFFECT_HSHADE: forEachPixel([&](int r, int, int) { return g + (255 - 2 * g) * r / H + noise(); }); break;
        case EFFECT_VSHADE:
            forEachPixel([&](int, int c, int) { return g + (255 - 2 * g) * (W - c) / W + noise(); });
            break;
        case EFFECT_HBUMP:
            forEachPixel([&](int r, int, int) { return Cube(r * 255 / H - 127) * (128 - g) / 128 + 128 + noise(); });
            break;
        case EFFECT_VBUMP:
            forEachPixel([&](int, int c, int) { return Cube((W - c) * 255 / W - 127) * (128 - g) / 128 + 128 + noise(); });
            break;
        case EFFECT_SOFTBUMP:
            forEachPixel([&](int r, int c, int) {
                const int s = Cube(r * 255 / H - 127) + Cube((W - c) * 255 / W - 127);
                const int value = std::min(std::max(s * (128 - g) / 128 + 128, g), 255 - g);
                return value + noise();
            });
            break;
        case EFFECT_HARDBUMP: {
            forEachPixel([&](int r, int, int) { return Cube(r * 255 / H - 127) * (128 - 2 * g) / 128 + 128 + noise(); });
            // The bevels divide by w and q: a rectangle narrower than 6 or lower than 2 pixels
            // gets none.
            const int w = std::min(W / 6, 16);
            const int64_t q = int64_t(H) * H / 4;
            if (w > 0 && q > 0) {
                forEachPixel([&](int r, int c, int value) {
                    const int64_t dy = r - H / 2;
                    const int64_t dx = c - W / 2;
                    const int64_t e = W / 2 - w + dy * dy * w / q;
                    if (dx > e) value = g + ((W - c) * 128) / w;
                    if (dx + e < 0) value = (255 - g) - (c * 128) / w;
                    return value;
                });
            }
            forEachPixel([&](int, int, int value) { return value + noise(); });
            break;
        }
        case EFFECT_METAL: {
            dib_.FillIndices(0);
            for (int scratch = 0; scratch < 200; ++scratch) {
                const int x = rand_() / (32767 / W);
                const int y = rand_() / (32767 / H);
                const int length = (rand_() / (32767 / std::min(W, H))) / 2;
                const uint8_t v = static_cast<uint8_t>(rand_() / (32767 / 40));
                for (int j = 0; j < length; ++j) {
                    if (x - j > 0 && y + j < H) dib_.PutIndex(x - j, y + j, v);
                    if (x + j < W && y - j > 0) dib_.PutIndex(W - x + j, y - j, v);
                }
            }
            const int s = (255 - 2 * g - 40) / 2;
            forEachPixel([&](int r, int c, int value) { return value + s * r / H + s * (W - c) / W + rand_() / t; });
            break;
        }
        default: return false;
    }
    return true;
}

// --- lines and frames

void CPPDrawManager::PaintLine(Dc& dc, int x1, int y1, int x2, int y2, COLORREF colour, int penType, int penWidth) {
    if (penType == PEN_NULL || penWidth <= 0) return;
    const Pen previous = dc.SelectPen(Pen{PenStyleOf(penType), penWidth, colour});
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
    if (penType == PEN_DOUBLE) {
        if (x1 != x2) {
            y1 += 2 * penWidth;
            y2 += 2 * penWidth;
        }
        if (y1 != y2) {
            x1 += 2 * penWidth;
            x2 += 2 * penWidth;
        }
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    }
    dc.SelectPen(previous);
}

void CPPDrawManager::PaintFrameLines(Dc& dc, const Rect& rect, COLORREF firstColour, COLORREF secondColour,
                                     int penType, int penWidth) {
    if (penType == PEN_NULL || penWidth <= 0) return;
    const int h = penWidth / 2;
    const int inside = 2 * penWidth;
    const Point topLeft{rect.left + h, rect.top + h};
    const Point bottomRight{rect.right - h, rect.bottom - h};
    auto polyline = [&dc](Point a, Point b, Point c) {
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        dc.LineTo(c.x, c.y);
    };
    const Pen previous = dc.SelectPen(Pen{PenStyleOf(penType), penWidth, firstColour});
    polyline({topLeft.x, bottomRight.y}, topLeft, {bottomRight.x, topLeft.y});
    if (penType == PEN_DOUBLE)
        polyline({topLeft.x + inside, bottomRight.y - inside}, {topLeft.x + inside, topLeft.y + inside},
                 {bottomRight.x - inside, topLeft.y + inside});
    dc.SelectPen(Pen{PenStyleOf(penType), penWidth, secondColour});
    polyline({bottomRight.x, topLeft.y}, bottomRight, {topLeft.x, bottomRight.y});
    if (penType == PEN_DOUBLE)
        polyline({bottomRight.x - inside, topLeft.y + inside}, {bottomRight.x - inside, bottomRight.y - inside},
                 {topLeft.x + inside, bottomRight.y - inside});
    dc.SelectPen(previous);
}

// --- filters, shadow, blending

QImage CPPDrawManager::MakeFilteredImage(const QImage& bitmap, int width, int height, unsigned flags, bool useMask,
                                         COLORREF maskColour, COLORREF colour) {
    if (bitmap.isNull() || width <= 0 || height <= 0) return QImage();
    QImage result(width, height, QImage::Format_ARGB32);
    result.fill(0u);
    const QImage source = ToDibPixels(bitmap);
    for (int y = 0; y < std::min(height, source.height()); ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(source.constScanLine(y)), std::min(width, source.width()),
                    reinterpret_cast<uint32_t*>(result.scanLine(y)));

    const uint32_t maskPixel = ColorRefToPixel(maskColour) & 0x00FFFFFFu;
    const uint32_t colourPixel = ColorRefToPixel(colour) & 0x00FFFFFFu;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = row[x];
            const uint32_t alpha = pixel >> 24;
            if (alpha != 0) hasAlpha_ = true;
            if (useMask && pixel == maskPixel) {
                pixel = 0;
            } else {
                int red = int((pixel >> 16) & 0xFF);
                int green = int((pixel >> 8) & 0xFF);
                int blue = int(pixel & 0xFF);
                if (flags & IMAGE_EFFECT_GRAYEN) {
                    red = green = blue = static_cast<int>(0.299 * red + 0.587 * green + 0.114 * blue) & 0xFF;
                }
                if (flags & IMAGE_EFFECT_DARKEN) {
                    red = static_cast<int>(red * 0.75);
                    green = static_cast<int>(green * 0.75);
                    blue = static_cast<int>(blue * 0.75);
                }
                if (flags & IMAGE_EFFECT_LIGHTEN) {
                    red = static_cast<int>(std::min(red * 1.25, 255.0));
                    green = static_cast<int>(std::min(green * 1.25, 255.0));
                    blue = static_cast<int>(std::min(blue * 1.25, 255.0));
                }
                pixel = (flags & IMAGE_EFFECT_MONOCHROME) ? colourPixel
                                                          : (uint32_t(red) << 16) | (uint32_t(green) << 8) | uint32_t(blue);
            }
            if (flags & IMAGE_EFFECT_INVERT) pixel ^= 0x00FFFFFFu;
            row[x] = (pixel & 0x00FFFFFFu) | (alpha << 24);
        }
    }
    return result;
}

void CPPDrawManager::PaintSoftShadow(Dc& dc, int x, int y, int width, int height, const QImage& shadow, bool blurred,
                                     int blurWidth, int blurHeight) {
    if (width <= 0 || height <= 0 || shadow.isNull()) return;
    if (blurred) {
        if (blurWidth % 2 == 0) ++blurWidth;
        if (blurHeight % 2 == 0) ++blurHeight;
    }
    ShadowWeights weights(shadow, width, height, blurred, blurWidth, blurHeight);
    // Only the pixels a weight below 1 can reach are read and written back.
    const Rect& affected = weights.Affected();
    if (affected.IsEmpty()) return;
    Rect target = affected;
    target.Offset(x, y);
    if (!dc.IsOverImage()) {
        // Without pixels to read back, let the painter multiply by the weights.
        QImage levels(affected.Width(), affected.Height(), QImage::Format_RGB32);
        levels.fill(0xFFFFFFFFu);
        for (int row = 0; row < levels.height(); ++row)
            weights.ScaleRow(reinterpret_cast<uint32_t*>(levels.scanLine(row)), weights.NextRow());
        dc.Painter().save();
        dc.Painter().setCompositionMode(QPainter::CompositionMode_Multiply);
        dc.Painter().drawImage(QPoint(target.left, target.top), levels);
        dc.Painter().restore();
        return;
    }
    QImage b = dc.GrabArea(target);
    for (int row = 0; row < b.height(); ++row)
        weights.ScaleRow(reinterpret_cast<uint32_t*>(b.scanLine(row)), weights.NextRow());
    dc.BitBlt(target.left, target.top, target.Width(), target.Height(), b, 0, 0, SRCCOPY);
}

void CPPDrawManager::BlendByAlpha(Dc& dc, int x, int y, int width, int height, const QImage& picture) {
    if (width <= 0 || height <= 0 || picture.isNull()) return;
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    if (!dc.IsOverImage()) {
        dc.Painter().drawImage(QPoint(x, y), source, QRect(0, 0, width, height));
        return;
    }
    QImage destination = dc.GrabArea(Rect::FromSize(x, y, width, height));
    for (int row = 0; row < std::min(height, source.height()); ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(row));
        auto* out = reinterpret_cast<uint32_t*>(destination.scanLine(row));
        for (int column = 0; column < std::min(width, source.width()); ++column) {
            const uint32_t a = in[column] >> 24;
            uint32_t blended = out[column] & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t p = (in[column] >> shift) & 0xFF;
                const uint32_t d = (out[column] >> shift) & 0xFF;
                blended |= ((p * a + d * (255 - a)) / 255) << shift;
            }
            out[column] = blended;
        }
    }
    dc.BitBlt(x, y, width, height, destination, 0, 0, SRCCOPY);
}

// --- pictures

void CPPDrawManager::PaintPicture(Dc& dc, int x, int y, int width, int height, const QImage& mask,
                                  const QImage& picture) {
    if (hasAlpha_) {
        BlendByAlpha(dc, x, y, width, height, picture);
        return;
    }
    dc.BitBlt(x, y, width, height, mask, 0, 0, SRCAND);
    dc.BitBlt(x, y, width, height, picture, 0, 0, SRCPAINT);
}


void CPPDrawManager::PaintBitmapImage(Dc& dc, int x, int y, int width, int height, const QImage& bitmap, bool useMask,
                                      COLORREF maskColour, unsigned flags, bool hasShadow, int shadowDx, int shadowDy,
                                      int blurWidth, int blurHeight, COLORREF colour) {
    hasAlpha_ = false;
    if (bitmap.isNull() || width <= 0 || height <= 0) return;
    const QImage compatible = CompatibleCopy(bitmap, width, height);
    const QImage mask = MakeFilteredImage(compatible, width, height, IMAGE_EFFECT_MASK, useMask, maskColour, kWhite);
    const QImage picture = MakeFilteredImage(compatible, width, height, flags, useMask, maskColour, colour);
    if (!hasShadow) {
        PaintPicture(dc, x, y, width, height, mask, picture);
        return;
    }
    if (flags & (IMAGE_EFFECT_SHADOW | IMAGE_EFFECT_SOFTSHADOW)) {
        const QImage shadow =
            MakeFilteredImage(compatible, width, height, IMAGE_EFFECT_MASK, useMask, maskColour, colour ^ kWhite);
        PaintSoftShadow(dc, x + shadowDx, y + shadowDy, width, height, shadow, (flags & IMAGE_EFFECT_SOFTSHADOW) != 0,
                        blurWidth, blurHeight);
        PaintPicture(dc, x, y, width, height, mask, picture);
    } else {
        PaintPicture(dc, x + shadowDx, y + shadowDy, width, height, mask, picture);
    }
}

void CPPDrawManager::PaintIconImage(Dc& dc, int x, int y, int width, int height, const Icon* icon, unsigned flags,
                                    bool hasShadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight,
                                    COLORREF colour) {
    hasAlpha_ = false;
    if (!icon || icon->IsNull() || width <= 0 || height <= 0) return;
    const Size extent = IconExtent(icon);
    const Icon sized = (extent.cx == width && extent.cy == height) ? *icon : icon->Resized(width, height);
    const QImage& maskBitmap = sized.MaskBitmap();
    const QImage& colourBitmap = sized.ColourBitmap();
    if (maskBitmap.isNull() || colourBitmap.isNull()) return;
    const QImage picture = (flags & IMAGE_EFFECT_MONOCHROME)
                               ? MakeFilteredImage(maskBitmap, width, height, flags, true, kWhite, colour)
                               : MakeFilteredImage(colourBitmap, width, height, flags, true, 0x000000, colour);
    auto paint = [&](int px, int py) {
        if (hasAlpha_) {
            BlendByAlpha(dc, px, py, width, height, picture);
            return;
        }
        const COLORREF previousText = dc.SetTextColor(0x000000);
        dc.BitBlt(px, py, width, height, maskBitmap, 0, 0, SRCAND);
        dc.BitBlt(px, py, width, height, picture, 0, 0, SRCPAINT);
        dc.SetTextColor(previousText);
    };
    if (!hasShadow) {
        paint(x, y);
        return;
    }
    if (flags & (IMAGE_EFFECT_SHADOW | IMAGE_EFFECT_SOFTSHADOW)) {
        const bool pictureHasAlpha = hasAlpha_;
        const QImage shadow = MakeFilteredImage(maskBitmap, width, height, IMAGE_EFFECT_MASK, true, kWhite, colour ^ kWhite);
        hasAlpha_ = pictureHasAlpha;
        PaintSoftShadow(dc, x + shadowDx, y + shadowDy, width, height, shadow, (flags & IMAGE_EFFECT_SOFTSHADOW) != 0,
                        blurWidth, blurHeight);
        paint(x, y);
    } else {
        paint(x + shadowDx, y + shadowDy);
    }
}

void CPPDrawManager::PaintStripFrame(Dc& dc, int x, int y, int width, int height, const QImage& strip, int frame,
                                     int frameWidth, int frameHeight, bool useMask, COLORREF maskColour, unsigned flags,
                                     bool hasShadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight,
                                     COLORREF colour) {
    if (strip.isNull() || frameWidth <= 0 || frameHeight <= 0) return;
    const int columns = strip.width() / frameWidth;
    const int rows = strip.height() / frameHeight;
    if (columns == 0 || rows == 0 || frame < 0 || frame >= columns * rows) return;
    const QImage frameImage =
        strip.copy((frame % columns) * frameWidth, (frame / columns) * frameHeight, frameWidth, frameHeight);
    PaintBitmapImage(dc, x, y, width, height, frameImage, useMask, maskColour, flags, hasShadow, shadowDx, shadowDy,
                     blurWidth, blurHeight, colour);
}

void CPPDrawManager::TileImage(Dc& dc, int x, int y, int width, int height, const Dc& source, int tileWidth,
                               int tileHeight) {
    if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) return;
    for (int column = x; column < x + width; column += tileWidth)
        for (int row = y; row < y + height; row += tileHeight)
            dc.BitBlt(column, row, std::min(tileWidth, x + width - column), std::min(tileHeight, y + height - row),
                      source, 0, 0, SRCCOPY);
}

Size CPPDrawManager::IconExtent(const Icon* icon) {
    if (!icon || icon->IsNull()) return Size{};
    return Size{2 * icon->HotSpot().x, 2 * icon->HotSpot().y};
}

Size CPPDrawManager::BitmapExtent(const QImage& bitmap) {
    if (bitmap.isNull()) return Size{};
    return Size{bitmap.width(), bitmap.height()};
}
