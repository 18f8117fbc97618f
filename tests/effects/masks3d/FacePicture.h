#pragma once
// The face photograph the install script fetches (PELZORA_FACE_PICTURE), as the 3D mask tests
// use it. Tests that need it fail when it is missing.
#include <string>

#include <opencv2/core/mat.hpp>

#include "app/Frame.h"

// The photograph's path as the build was configured.
std::string FacePicturePath();
// A part of the photograph (its pixels) stretched to width x height (bilinear), B,G,R, rows
// top-down; empty when the file is missing.
cv::Mat PhotographPart(const cv::Rect& part, int width, int height);
// The photograph's head and shoulders (the 352 x 288 part from (48, 0) of the 512 x 512
// picture, the face about 100 pixels wide) stretched to width x height (bilinear), B,G,R,
// rows top-down; empty when the file is missing. At 176 x 144 the face is about 45 pixels
// wide, as a webcam picture squeezed to the tracker's frame shows it.
cv::Mat FacePicture(int width, int height);
// The photograph's upper 480 x 360 part from (16, 0), a 4:3 movie's picture whose face, about
// a fifth of its width, the detector finds in the 176 x 144 frame of a 4:3 picture but not of
// the same picture barred into a 16:9 one (squeezed 1.45 times across, 132 columns wide).
// Stretched to width x height, B,G,R, rows top-down; empty when the file is missing.
cv::Mat FourToThreeFacePicture(int width, int height);
// The same picture as a pipeline frame (rows bottom-up); empty when missing.
Frame FaceFrame(int width, int height);
// A top-down picture moved `dx` pixels to the right (edge pixels repeated).
cv::Mat Shifted(const cv::Mat& picture, float dx);
