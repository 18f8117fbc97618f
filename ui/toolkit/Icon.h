#pragma once
// An icon as the drawing code knows it: a colour bitmap, a mask bitmap (black where the icon
// is opaque, white where it is transparent; the colour bitmap is black there) and a hot spot.
// An icon's extent is twice its hot spot, so every icon keeps its hot spot explicitly: one
// made from a picture takes the centre (width / 2, height / 2), as icons do; a resized copy
// takes the centre of its new size. GUI thread (or one thread at a time).
#include <QImage>
#include <QString>

#include "platform/paint/Point.h"
#include "platform/paint/Size.h"

class Icon {
public:
    Icon() = default;
    // From a picture: its alpha channel (if any) decides the mask and is kept in the colour
    // bitmap, so that icons with soft edges are blended.
    static Icon FromImage(const QImage& image);
    // The picture of an icon or image file, scaled to the requested size when it differs
    // (a zero size keeps the file's size). Null when the file cannot be read or is larger
    // than the picture limits (PictureFile).
    static Icon FromFile(const QString& path, Size requested = Size{});

    bool IsNull() const { return colour_.isNull(); }
    Size GetSize() const { return Size{colour_.width(), colour_.height()}; }
    Point HotSpot() const { return hotSpot_; }
    void SetHotSpot(Point hotSpot) { hotSpot_ = hotSpot; }
    // Format_ARGB32; alpha 0 everywhere unless the icon has per-pixel alpha.
    const QImage& ColourBitmap() const { return colour_; }
    // Format_RGB32, black (opaque) or white (transparent).
    const QImage& MaskBitmap() const { return mask_; }
    // Both bitmaps stretched (nearest pixel) to width x height.
    Icon Resized(int width, int height) const;

private:
    QImage colour_;
    QImage mask_;
    Point hotSpot_;
};
