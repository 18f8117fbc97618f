#pragma once
// The same scene at another output size: a picture cut around its centre to the new shape
// (its whole width or its whole height) and scaled, as a camera's picture is fitted to a
// layer of another shape.
#include <opencv2/core/mat.hpp>

#include "platform/RectLTRB.h"

// The centred part of a source (sw × sh) that has the shape of a target (tw × th). Empty when
// a size is not positive.
RectLTRB CoverCropRect(int sw, int sh, int tw, int th);
// `source` cut by CoverCropRect and scaled to `size`. An empty source or size gives an empty
// picture.
cv::Mat ScaleToCover(const cv::Mat& source, cv::Size size, int interpolation);
