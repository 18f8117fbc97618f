#pragma once
// The painting kit of the markup drawer and the message box: background effects (solid
// fill, two- and three-colour gradients in 64 bands, nine generated textures), lines and
// frames with pen types, and pictures (bitmaps, icons, frames of a strip) painted with colour
// filters, a transparency mask, per-pixel alpha and a soft drop shadow.
//
// Colours are COLORREF (0x00BBGGRR); pixels of 32-bit images are QRgb (0xAARRGGBB). A bitmap
// is a QImage: an image without an alpha channel counts as having alpha 0 everywhere, as a
// bitmap without alpha does. Shadows and alpha blending read the destination back, which
// needs a Dc over an image (the toolkit paints through MemoryDc); on other contexts they are
// composed by the painter instead.
//
// GUI thread; one instance is not for concurrent use (its DIB and has-alpha flag).
#include <cstdint>

#include <QImage>

#include "platform/Rand.h"
#include "ui/toolkit/CCeXDib.h"
#include "platform/paint/ColorRef.h"
#include "platform/paint/Rect.h"
#include "platform/paint/Size.h"

class Dc;
class Icon;

class CPPDrawManager {
public:
    // Image filter flags.
    static constexpr unsigned IMAGE_EFFECT_GRAYEN = 0x1;
    static constexpr unsigned IMAGE_EFFECT_DARKEN = 0x2;
    static constexpr unsigned IMAGE_EFFECT_LIGHTEN = 0x4;
    static constexpr unsigned IMAGE_EFFECT_MONOCHROME = 0x8;
    static constexpr unsigned IMAGE_EFFECT_SHADOW = 0x100;
    static constexpr unsigned IMAGE_EFFECT_SOFTSHADOW = 0x200;
    static constexpr unsigned IMAGE_EFFECT_INVERT = 0x8000;
    static constexpr unsigned IMAGE_EFFECT_MASK = IMAGE_EFFECT_MONOCHROME | IMAGE_EFFECT_INVERT;

    // Background effects.
    enum Effect {
        EFFECT_SOLID = 0,
        EFFECT_HGRADIENT = 1,
        EFFECT_VGRADIENT = 2,
        EFFECT_HCGRADIENT = 3,
        EFFECT_VCGRADIENT = 4,
        EFFECT_3HGRADIENT = 5,
        EFFECT_3VGRADIENT = 6,
        EFFECT_NOISE = 7,
        EFFECT_DIAGSHADE = 8,
        EFFECT_HSHADE = 9,
        EFFECT_VSHADE = 10,
        EFFECT_HBUMP = 11,
        EFFECT_VBUMP = 12,
        EFFECT_SOFTBUMP = 13,
        EFFECT_HARDBUMP = 14,
        EFFECT_METAL = 15,
    };

    // Pen types of lines and frames.
    enum PenType { PEN_NULL = 0, PEN_SOLID, PEN_DASH, PEN_DOT, PEN_DASHDOT, PEN_DASHDOTDOT, PEN_DOUBLE };

    CPPDrawManager() = default;
    virtual ~CPPDrawManager() = default;

    // Fills the rectangle with a background effect; any number outside 1..15 is solid.
    // Granularity 0..255, blend in percent (textures only).
    void PaintBackground(Dc& dc, int effect, const Rect& rect, COLORREF colour, COLORREF middleColour,
                         COLORREF endColour, int granularity = 0, int blendPercent = 0);
    // A line; nothing for pen type 0 or a width of 0 or less. Type 6: two parallel lines.
    void PaintLine(Dc& dc, int x1, int y1, int x2, int y2, COLORREF colour, int penType, int penWidth);
    // Left and top edges in the first colour, right and bottom in the second.
    void PaintFrameLines(Dc& dc, const Rect& rect, COLORREF firstColour, COLORREF secondColour, int penType,
                         int penWidth);

    void PaintBitmapImage(Dc& dc, int x, int y, int width, int height, const QImage& bitmap, bool useMask,
                          COLORREF maskColour, unsigned flags, bool hasShadow, int shadowDx, int shadowDy,
                          int blurWidth, int blurHeight, COLORREF colour);
    void PaintIconImage(Dc& dc, int x, int y, int width, int height, const Icon* icon, unsigned flags,
                        bool hasShadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight, COLORREF colour);
    void PaintStripFrame(Dc& dc, int x, int y, int width, int height, const QImage& strip, int frame,
                         int frameWidth, int frameHeight, bool useMask, COLORREF maskColour, unsigned flags,
                         bool hasShadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight,
                         COLORREF colour);
    // Repeats the source picture (from its top-left corner) over the area, cut at its edges.
    void TileImage(Dc& dc, int x, int y, int width, int height, const Dc& source, int tileWidth, int tileHeight);

    // Twice the icon's hot spot; (0, 0) without an icon.
    static Size IconExtent(const Icon* icon);
    static Size BitmapExtent(const QImage& bitmap);

    // The bitmap's top-left width x height through the filters, as a 32-bit image whose alpha
    // bytes are the bitmap's (0 where it has none). Sets the has-alpha flag on any non-zero
    // alpha.
    QImage MakeFilteredImage(const QImage& bitmap, int width, int height, unsigned flags, bool useMask,
                             COLORREF maskColour, COLORREF colour);
    // Darkens the destination area by the shadow image's blue channel (blurred over a
    // blurWidth x blurHeight window when asked).
    void PaintSoftShadow(Dc& dc, int x, int y, int width, int height, const QImage& shadow, bool blurred,
                         int blurWidth, int blurHeight);
    // Each destination pixel = picture x a + destination x (1 - a), a = picture alpha / 255.
    void BlendByAlpha(Dc& dc, int x, int y, int width, int height, const QImage& picture);

    bool HasAlpha() const { return hasAlpha_; }
    // The generator behind the textures; seed it to make them repeatable.
    Rand& Random() { return rand_; }
    // The texture canvas (the last texture built).
    const CCeXDib& TextureDib() const { return dib_; }

private:
    void FillBands(Dc& dc, const Rect& rect, bool horizontal, COLORREF from, COLORREF to);
    bool BuildTexture(int effect, int width, int height, COLORREF colour, COLORREF middleColour, COLORREF endColour,
                      int granularity, int blendPercent);
    void PaintPicture(Dc& dc, int x, int y, int width, int height, const QImage& mask, const QImage& picture);

    CCeXDib dib_;
    bool hasAlpha_ = false;
    Rand rand_;
};
