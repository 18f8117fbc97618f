#pragma once
// A device context over an image of its own (a memory DC with its bitmap selected): controls
// paint into one and copy it to the screen at once; the drawing manager works on them pixel
// by pixel. GUI thread.
#include <QImage>

#include "platform/paint/Dc.h"

class MemoryDc : public Dc {
public:
    // An opaque black image (Format_RGB32), or with alpha a transparent one (Format_ARGB32,
    // the layout of a 32-bit DIB section: 0xAARRGGBB). A size below 1 gives an empty image.
    MemoryDc(int width, int height, bool withAlpha = false);
    // Paints on a copy of the given image (converted to a 32-bit format).
    explicit MemoryDc(const QImage& image);
    ~MemoryDc() override;

    // A memory bitmap has the screen's classic 96 pixels per inch, whatever the image says.
    int PixelsPerInch() const override { return 96; }

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // The painted image; copy it to keep a snapshot.
    const QImage& GetImage() const { return image_; }
    // Raw pixel access for per-pixel algorithms.
    QImage& Pixels() { return image_; }

private:
    QImage image_;
    QImage scratch_;  // painted on instead when the size is empty, so drawing stays harmless
};
