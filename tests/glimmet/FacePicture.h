#pragma once
// The face photograph of the face tests (PELZORA_FACE_PICTURE, fetched by
// scripts/install-deps.sh), cropped round the face. A test that needs it fails without it.
#include <opencv2/core/mat.hpp>

namespace facepicture {

// The photograph's 320 × 240 crop round the face moved `shiftX` pixels to the right, scaled
// to width × height (4:3 sizes keep its shape), upright B,G,R. Throws when the picture is
// missing or unreadable.
cv::Mat FaceCrop(int width, int height, int shiftX = 0);

}  // namespace facepicture
