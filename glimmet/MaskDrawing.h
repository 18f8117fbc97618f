#pragma once
// The drawing steps of the face effects: hiding a region behind big pixels or a blur, and
// laying a B,G,R,A mask picture, scaled and turned, over an upright B,G,R image. Pure
// functions of their arguments; any thread, as long as no other thread touches the same image.
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace glimmet {

// The angle of the line from (x1, y1) to (x2, y2) against the horizontal, in radians: 0 when
// both lie on one row, else atan2(y2 − y1, |x2 − x1|) in single precision.
float EyeLineAngle(int x1, int y1, int x2, int y2);

// Hides width × height pixels at (x, y) of `image` (3 channels): mode 1 behind blocks of
// `block` pixels (rounded down to a multiple of 4; y, width and height rounded down to the
// block), any other mode behind a block × block box blur (an even block made odd). Nothing
// when the region does not lie inside the image or the block is below 4.
void ObscureRegion(cv::Mat& image, int mode, int block, int x, int y, int width, int height);
// Every block × block square of `region` (3 channels, sides multiples of the block) takes,
// per channel, the integer mean of its pixels.
void PixelateBlocks(cv::Mat& region, int block);

// A B,G,R,A picture (4 bytes a pixel, rows top-down, packed) and its size.
struct MaskPicture {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// `mask` scaled to width × height with area interpolation.
MaskPicture ResizeMaskImage(const MaskPicture& mask, int width, int height);
// `mask` centred on a transparent square of side trunc(sin(π/4 + |angle|) · √(2 · width²))
// (at least the mask's larger side) and turned about the square's centre by `angle` radians
// (bilinear, outside transparent).
MaskPicture RotateMaskImage(const MaskPicture& mask, float angle);

// Lays `mask` over `image` (3 channels, upright): scaled to width × height when both are set
// and differ from its size, turned by `angle` about its centre, its top-left corner at column
// x, row y − 1. Each channel becomes trunc(mask · a + image · (1 − a)) with a = opacity / 255;
// pixels outside the image are skipped.
void DrawMaskImage(const MaskPicture& mask, cv::Mat& image, int x, int y, int width, int height, float angle);

}  // namespace glimmet
