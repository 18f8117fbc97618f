#include "vcam/FrameConverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>

namespace {

// Eight rows of ARGB (40 KB at 1280 pixels) stay in the second-level cache; a whole
// intermediate frame took twice as long at 1280 x 720.
constexpr int kStripRows = 8;

// Asks for the next strip's channel rows while this one is converted: the frame was written
// by another process a while ago, and a strip's conversion is too short for the processor to
// find the stream by itself (about a tenth less time at 1280 x 720).
void AskAhead(const uint8_t* rows, size_t bytes) {
    constexpr size_t kCacheLine = 64;
    for (size_t offset = 0; offset < bytes; offset += kCacheLine) __builtin_prefetch(rows + offset, 0, 3);
}

}  // namespace

bool FrameConverter::Convert(const uint8_t* bgr, int width, int height, int stride, uint8_t* out, int outWidth,
                             int outHeight, Layout layout) {
    if (!bgr || !out || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 || (outWidth & 1) ||
        stride < width * 3)
        return false;
    if (width == outWidth && height == outHeight) {
        ConvertInStrips(bgr, width, height, stride, out, layout);
        return true;
    }
    // libyuv's RGB24 is B,G,R in memory. The rows stay bottom-up until they are stored.
    argb_.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    libyuv::RGB24ToARGB(bgr, stride, argb_.data(), width * 4, width, height);
    scaled_.resize(static_cast<size_t>(outWidth) * 4 * static_cast<size_t>(outHeight));
    libyuv::ARGBScale(argb_.data(), width * 4, width, height, scaled_.data(), outWidth * 4, outWidth, outHeight,
                      libyuv::kFilterBilinear);
    for (int first = 0; first < outHeight; first += kStripRows) {
        const int rows = std::min(kStripRows, outHeight - first);
        StoreBottomUpRows(scaled_.data() + static_cast<ptrdiff_t>(first) * outWidth * 4, outWidth, outHeight,
                          outHeight - first - rows, rows, out, layout);
    }
    return true;
}

void FrameConverter::StoreBottomUpRows(const uint8_t* argb, int width, int height, int top, int rows, uint8_t* out,
                                       Layout layout) {
    // A negative height reads the A,R,G,B rows from the last, turning them over.
    if (layout == Layout::kYuyv) {
        libyuv::ARGBToYUY2(argb, width * 4, out + static_cast<ptrdiff_t>(top) * width * 2, width * 2, width, -rows);
        return;
    }
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t* y = out + static_cast<ptrdiff_t>(top) * width;
    uint8_t* u = out + lumaBytes + static_cast<ptrdiff_t>(top) * (width / 2);
    uint8_t* v = u + lumaBytes / 2;
    libyuv::ARGBToI422(argb, width * 4, y, width, u, width / 2, v, width / 2, width, -rows);
}

// A few rows at a time, so the intermediate ARGB rows stay in the cache instead of making a
// round trip through memory. The frame is read in the order of its memory, first row first,
// and the output filled from its bottom: memory read backwards row by row costs about half
// again as much as the whole conversion.
void FrameConverter::ConvertInStrips(const uint8_t* bgr, int width, int height, int stride, uint8_t* out,
                                     Layout layout) {
    argb_.resize(static_cast<size_t>(width) * 4 * kStripRows);
    for (int first = 0; first < height; first += kStripRows) {
        const int rows = std::min(kStripRows, height - first);
        const int nextRows = std::min(kStripRows, height - first - rows);
        if (nextRows > 0) AskAhead(bgr + static_cast<ptrdiff_t>(first + rows) * stride, static_cast<size_t>(nextRows) * stride);
        libyuv::RGB24ToARGB(bgr + static_cast<ptrdiff_t>(first) * stride, stride, argb_.data(), width * 4, width, rows);
        StoreBottomUpRows(argb_.data(), width, height, height - first - rows, rows, out, layout);
    }
}
