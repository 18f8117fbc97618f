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
// A picture kept over a change of size, written into `target` (of the new size) as its source
// will draw it there: when `kept` holds a picture of pictureWidth x pictureHeight's
// proportions fitted between bars (a movie or a still image), that part is cut out and fitted
// between black bars again; with 0 x 0 (a camera's crop, the desktop, a colour, several
// layers) the whole of `kept` is cut to the new shape around its centre and scaled.
void FitKeptPictureAgain(const cv::Mat& kept, int pictureWidth, int pictureHeight, cv::Mat target);
