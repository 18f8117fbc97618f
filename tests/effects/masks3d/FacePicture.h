#pragma once
// The face photograph the install script fetches (PELZORA_FACE_PICTURE), as the 3D mask tests
// use it. Tests that need it fail when it is missing.
#include <string>

#include <opencv2/core/mat.hpp>

#include "app/Frame.h"

// The photograph's path as the build was configured.
std::string FacePicturePath();
// The photograph's head and shoulders (the 352 x 288 part from (48, 0) of the 512 x 512
// picture, the face about 100 pixels wide) stretched to width x height (bilinear), B,G,R,
// rows top-down; empty when the file is missing. At 176 x 144 the face is about 45 pixels
// wide, as a webcam picture squeezed to the tracker's frame shows it.
cv::Mat FacePicture(int width, int height);
// The same picture as a pipeline frame (rows bottom-up); empty when missing.
Frame FaceFrame(int width, int height);
// A top-down picture moved `dx` pixels to the right (edge pixels repeated).
cv::Mat Shifted(const cv::Mat& picture, float dx);
