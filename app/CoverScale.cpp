#include "app/CoverScale.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "app/Utilities.h"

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

void FitKeptPictureAgain(const cv::Mat& kept, int pictureWidth, int pictureHeight, cv::Mat target) {
    if (target.empty()) return;
    if (kept.empty()) {
        target.setTo(cv::Scalar::all(0));
        return;
    }
    // Where the picture was fitted, and where it is fitted at the new size.
    const bool fitted = pictureWidth > 0 && pictureHeight > 0;
    const RectLTRB from = fitted ? FitRectKeepAspect(pictureWidth, pictureHeight, kept.cols, kept.rows, true)
                                 : RectLTRB{};
    const RectLTRB to = fitted ? FitRectKeepAspect(pictureWidth, pictureHeight, target.cols, target.rows, true)
                               : RectLTRB{};
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) {
        ScaleToCover(kept, target.size(), cv::INTER_LINEAR_EXACT).copyTo(target);
        return;
    }
    target.setTo(cv::Scalar::all(0));
    cv::Mat place = target(cv::Rect(to.left, to.top, to.width(), to.height()));
    cv::resize(kept(cv::Rect(from.left, from.top, from.width(), from.height())), place, place.size(), 0, 0,
               cv::INTER_LINEAR_EXACT);
}
