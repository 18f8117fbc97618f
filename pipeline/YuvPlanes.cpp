#include "pipeline/YuvPlanes.h"

#include <libyuv/convert_argb.h>

namespace {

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
    // libyuv's RGB24 is B,G,R in memory; a negative height writes the rows bottom-up.
    libyuv::I420ToRGB24Matrix(y, strideY, u, strideU, v, strideV, target.pixel(left, bottom), target.stride(),
                              ConstantsFor(*this), width, -height);
}
