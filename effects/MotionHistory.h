#pragma once
// The motion history of the fire and water effects: the grey pictures of the last four
// frames, a per-pixel time of the last motion (the difference between the current frame and
// the one three frames back above a threshold), and from it a mask that is 255 exactly where
// the picture moved in the current frame, lower for older motion and 0 after one second.
// Times come from an injectable steady clock in seconds. The history keeps them in single
// precision relative to an epoch that moves on every 1024 seconds (so they stay within
// about 1024 s and keep a resolution of a tenth of a millisecond), and the mask is taken from
// the age of each motion: a pixel that moves now gives 255 however long the clock has run.
//
// Threads: one thread at a time (the owning effect's lock).
#include <functional>

#include <opencv2/core/mat.hpp>

#include "app/Frame.h"

class CMotionHistory {
public:
    static constexpr double kDuration = 1.0;  // seconds a motion stays in the mask

    explicit CMotionHistory(std::function<double()> steadySeconds);

    // Takes the next frame. At the first frame and at another size the history starts from
    // this frame: no motion yet, and the motions before (at the old size) are forgotten.
    // Returns the mask, 8 bits, the frame's size, continuous.
    const cv::Mat& Update(const FrameView& frame, int threshold);
    // Forgets everything; the next Update starts from its frame.
    void Reset();

private:
    void StartFrom(const FrameView& frame, double t);

    std::function<double()> steadySeconds_;
    cv::Mat ring_[4];
    int newest_ = 0;
    cv::Mat history_;  // CV_32F: the time of each pixel's last motion since epoch_, 0 for none
    double epoch_ = 0.0;
    cv::Mat mask_;
};
