#pragma once
// Conversion of a 24-bit B,G,R picture to planar YUV 4:2:0 and back, in integer arithmetic
// with weights in 1/64 units. The picture is walked in 2 x 2 blocks; an odd last row or
// column is not converted by the two block routines. The filters that need every pixel
// finish such an edge with the two edge routines, which give it the chroma of the block
// before it (neutral chroma when there is no block at all).
//
// Layout of a buffer: the Y plane (height rows of yStride bytes), then the U plane at
// height × yStride, then the V plane at height × yStride + height × uvStride / 2; each
// chroma plane has height / 2 rows of uvStride bytes.
//
// Threads: plain functions without state; any thread.
#include <cstddef>
#include <cstdint>

// Bytes of a buffer of the layout above with yStride = width and uvStride = width / 2.
size_t Yuv420BufferSize(int width, int height);

void ConvertBGRToYUV420(const uint8_t* source, uint8_t* yuv, int width, int height, int sourceStride, int yStride,
                        int uvStride);
void ConvertYUV420ToBGR(const uint8_t* yuv, uint8_t* destination, int width, int height, int yStride, int uvStride,
                        int destinationStride);

// The Y of the odd last column and the odd last row, which ConvertBGRToYUV420 leaves out.
void ConvertOddEdgeToY(const uint8_t* source, uint8_t* yuv, int width, int height, int sourceStride, int yStride);
// The pixels of the odd last column and row from their Y and the chroma of the nearest block.
void ConvertOddEdgeToBGR(const uint8_t* yuv, uint8_t* destination, int width, int height, int yStride, int uvStride,
                         int destinationStride);

// One pixel from its Y, U and V, as ConvertYUV420ToBGR writes it.
inline void YuvToBgr(int y, int u, int v, uint8_t* bgr) {
    const int luma = 74 * (y - 16);
    const int b = (luma + 129 * (u - 128)) >> 6;
    const int g = (luma - (25 * (u - 128) + 52 * (v - 128))) >> 6;
    const int r = (luma + 102 * (v - 128)) >> 6;
    bgr[0] = uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
    bgr[1] = uint8_t(g < 0 ? 0 : g > 255 ? 255 : g);
    bgr[2] = uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The Y of one B,G,R pixel, as ConvertBGRToYUV420 stores it.
inline int LumaOf(int blue, int green, int red) { return ((16 * red + 32 * green + 6 * blue + 32) >> 6) + 16; }
// The blue and red differences of one pixel, which ConvertBGRToYUV420 averages over a block.
inline int BlueDifferenceOf(int b, int g, int r) { return ((28 * b - 18 * g - 9 * r + 32) >> 6) + 128; }
inline int RedDifferenceOf(int b, int g, int r) { return ((28 * r - 23 * g - 4 * b + 32) >> 6) + 128; }
