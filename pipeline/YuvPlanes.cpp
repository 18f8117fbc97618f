#include "pipeline/YuvPlanes.h"

#include <libyuv/convert_argb.h>

#include <algorithm>

namespace {

// Two picture rows share a chroma row, so a band of two starts on one.
constexpr int kBandRows = 2;

// Rows written in descending memory order each start a stream of their own, which the
// processor's prefetcher does not follow: every row's first writes wait for memory. Asking
// for the next band's cache lines while this one is converted hides most of that wait.
void PrefetchRowsForWriting(const uint8_t* first, int rows, ptrdiff_t stride, size_t bytes) {
    constexpr size_t kCacheLine = 64;
    for (int row = 0; row < rows; ++row, first += stride)
        for (size_t offset = 0; offset < bytes; offset += kCacheLine) __builtin_prefetch(first + offset, 1, 3);
}

const libyuv::YuvConstants* ConstantsFor(const YuvPlanes& planes) {
    switch (planes.matrix) {
    case YuvPlanes::Matrix::kBt709: return planes.fullRange ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case YuvPlanes::Matrix::kBt2020: return planes.fullRange ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    default: return planes.fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

}  // namespace

void YuvPlanes::ConvertInto(const FrameView& target, int left, int bottom) const {
    if (empty() || target.empty() || left < 0 || bottom < 0 || left + width > target.width() ||
        bottom + height > target.height())
        return;
    // libyuv's RGB24 is B,G,R in memory; a negative height writes a band's rows bottom-up.
    // Picture row r lands on memory row bottom + height - 1 - r, so the bands go down through
    // the target, each one asking for the next one's rows ahead of it.
    const libyuv::YuvConstants* constants = ConstantsFor(*this);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int first = 0; first < height; first += kBandRows) {
        const int rows = std::min(kBandRows, height - first);
        const int lowest = bottom + height - first - rows;
        const int nextRows = std::min(kBandRows, height - first - rows);
        if (nextRows > 0) PrefetchRowsForWriting(target.pixel(left, lowest - nextRows), nextRows, target.stride(), rowBytes);
        const int chromaRow = first / 2;
        libyuv::I420ToRGB24Matrix(y + static_cast<ptrdiff_t>(first) * strideY, strideY,
                                  u + static_cast<ptrdiff_t>(chromaRow) * strideU, strideU,
                                  v + static_cast<ptrdiff_t>(chromaRow) * strideV, strideV, target.pixel(left, lowest),
                                  target.stride(), constants, width, -rows);
    }
}
