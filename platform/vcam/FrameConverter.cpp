#include "platform/vcam/FrameConverter.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale_argb.h>

bool FrameConverter::Convert(const uint8_t* bgr, int width, int height, int stride, uint8_t* yuyv, int outWidth,
                             int outHeight) {
    if (!bgr || !yuyv || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 || (outWidth & 1) ||
        stride < width * 3)
        return false;
    // libyuv's RGB24 is B,G,R in memory; a negative height reads the rows bottom-up.
    argb_.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    libyuv::RGB24ToARGB(bgr, stride, argb_.data(), width * 4, width, -height);
    const uint8_t* argb = argb_.data();
    if (width != outWidth || height != outHeight) {
        scaled_.resize(static_cast<size_t>(outWidth) * 4 * static_cast<size_t>(outHeight));
        libyuv::ARGBScale(argb_.data(), width * 4, width, height, scaled_.data(), outWidth * 4, outWidth, outHeight,
                          libyuv::kFilterBilinear);
        argb = scaled_.data();
    }
    libyuv::ARGBToYUY2(argb, outWidth * 4, yuyv, outWidth * 2, outWidth, outHeight);
    return true;
}
