#pragma once
// Face detection helpers of the head tracker ("cylaux"): find a face for the tracker's model
// and keep the detected rectangle steady from frame to frame. C-style entry points, errors
// through the tracker's error hook (CylTracker.h).
//
// Threads: a storage and a face finder serve one thread at a time.
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "effects/CylTracker.h"

class CFaceFinder;

// The detector's work images and result list, made once and reused for every frame.
struct AuxMemStorage {
    cv::Mat grey;
    cv::Mat small;
    std::vector<cv::Rect> faces;
};

// frame: 8-bit, 3 channels, B,G,R, rows top-down. 1 and *face (frame pixels, the detection
// shrunk by a tenth of its size on each side) when a face was found, else 0. Null storage,
// finder or frame: an error and 0. The finder holds the Haar cascade (CFaceFinder::Load).
// `minSide`: the smallest face looked for, in pixels of the frame shrunk 1.3 times.
int auxDetectFace(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, CylRect* face,
                  int minSide = 30);
// As auxDetectFace, with the frame's grey picture prepared as there, but looking only in
// `area` (frame pixels; widened to a fixed grid of the detector's picture, cut to the frame)
// for faces whose *face would be minHeight to maxHeight pixels high (and no smaller than
// minSide): the look that asks whether a followed face is still there, at a fraction of the
// whole search's cost. 0 also when the area holds no such face or none fits in it.
int auxDetectFaceNear(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, const cv::Rect& area,
                      int minHeight, int maxHeight, CylRect* face, int minSide = 30);

// With `reset` keeps (x, y, width, height) and returns true. Otherwise takes the mean of the
// kept and the new rectangle when every field moved by less than a tenth of the kept width
// (x, width) or height (y, height), or by at most 2 pixels, and returns true; else keeps the
// old one, false.
bool auxStabilizeFaceRect(CylRect* kept, int x, int y, int width, int height, bool reset);
