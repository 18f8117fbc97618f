#pragma once
// The weights of the drawing manager's soft shadow, one per pixel of the shadowed area, as
// numerators over one common denominator (Area()), so that scaling a channel by a weight is
// an exact integer division.
//
// Sharp: the weight is the shadow image's blue channel / 255 (0 where the image does not
// reach). Blurred: the shadow image is stretched (nearest pixel) into the middle of a white
// canvas, leaving blur / 2 pixels on every side, and the weight is the average blue over the
// blurWidth x blurHeight window around the pixel, pixels beyond the canvas counting as 255.
//
// A blurred shadow changes only the pixels whose window reaches a non-white pixel of the
// canvas; Affected() is that part, and the weights are worked out for it alone, row by row
// with running sums, without a second picture. Any thread; an instance is not shared.
#include <cstdint>
#include <vector>

#include "platform/paint/Rect.h"

class QImage;

class ShadowWeights {
public:
    // blurWidth and blurHeight are used as given (the caller makes them odd). Nothing is
    // affected when the window leaves no room for the picture or its sums would not fit in
    // 32 bits.
    ShadowWeights(const QImage& shadow, int width, int height, bool blurred, int blurWidth, int blurHeight);

    uint32_t Area() const { return area_; }
    // The pixels that may change, in the area's coordinates; the others keep their value.
    const Rect& Affected() const { return affected_; }
    // The numerators of the next row of Affected(), top to bottom; call once per row.
    const uint32_t* NextRow();
    // Scales R, G and B of each pixel whose weight is below 1 by the weight (truncated);
    // alpha and every pixel of weight 1 are kept. One row of Affected() as 32-bit pixels.
    void ScaleRow(uint32_t* pixels, const uint32_t* numerators) const;

private:
    void CopyIntoCanvas(const QImage& shadow);
    void StretchIntoCanvas(const QImage& shadow);
    void AddCanvasRow(int row, int sign);
    const uint32_t* NextBlurredRow(int row);

    int width_;
    int height_;
    bool blurred_;
    int blurWidth_ = 1;
    int blurHeight_ = 1;
    uint32_t area_ = 255;
    // floor(n / area_) as (n * magic_) >> shift_ for every n below 2^30; 0 when the area is
    // too large for that and a plain division is used.
    uint64_t magic_ = 0;
    int shift_ = 0;
    Rect canvasBox_;                // where the canvas is not white (blurred), or the copy (sharp)
    std::vector<uint8_t> canvas_;   // the blue channel inside canvasBox_
    Rect affected_;
    std::vector<uint32_t> columns_; // running column sums of the affected columns, blurWidth / 2 more per side
    std::vector<uint32_t> row_;     // the row handed out
    int nextRow_ = 0;
};
