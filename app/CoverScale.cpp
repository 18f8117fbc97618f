#include "app/CoverScale.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

RectLTRB CoverCropRect(int sw, int sh, int tw, int th) {
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return {};
    const float sourceAspect = float(sw) / float(sh);
    const float targetAspect = float(tw) / float(th);
    int width = sw, height = sh;
    // Halves to even, in single precision.
    if (targetAspect > sourceAspect)
        height = int(std::lrint(float(sw) / targetAspect));
    else
        width = int(std::lrint(float(sh) * targetAspect));
    width = std::clamp(width, 1, sw);
    height = std::clamp(height, 1, sh);
    const int left = sw / 2 - width / 2;
    const int top = sh / 2 - height / 2;
    return {left, top, left + width, top + height};
}

cv::Mat ScaleToCover(const cv::Mat& source, cv::Size size, int interpolation) {
    if (source.empty() || size.width <= 0 || size.height <= 0) return cv::Mat();
    const RectLTRB crop = CoverCropRect(source.cols, source.rows, size.width, size.height);
    cv::Mat scaled;
    cv::resize(source(cv::Rect(crop.left, crop.top, crop.width(), crop.height())), scaled, size, 0, 0, interpolation);
    return scaled;
}
