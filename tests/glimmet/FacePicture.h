#pragma once
// The face photograph of the face tests (PELZORA_FACE_PICTURE, fetched by
// scripts/fetch-test-data.sh), cropped round the face. A test that needs it fails without it.
#include <opencv2/core/mat.hpp>

namespace facepicture {

// A crop round the face of the photograph's top 240 rows with the shape of width × height,
// its content moved `shiftX` pixels (of the photograph; the crop must stay inside it) to the right, scaled to
// width × height, upright B,G,R. Throws when the picture is missing or unreadable.
cv::Mat FaceCrop(int width, int height, int shiftX = 0);
// The photograph scaled so that its face (the detector's box round it) is `share` of the
// frame's height, in a width × height frame, centred across and 0.6 of the height down (room for a
// hat); grey where the photograph does not reach. Throws as FaceCrop does.
cv::Mat FaceFilling(int width, int height, double share);
// The whole 512 × 512 photograph, upright B,G,R. Throws as FaceCrop does.
const cv::Mat& Photograph();

}  // namespace facepicture
