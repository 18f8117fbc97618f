#include "effects/MotionHistory.h"

#include <algorithm>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

CMotionHistory::CMotionHistory(std::function<double()> steadySeconds) : steadySeconds_(std::move(steadySeconds)) {}

void CMotionHistory::Reset() {
    for (cv::Mat& image : ring_) image.release();
    history_.release();
    mask_.release();
    newest_ = 0;
}

const cv::Mat& CMotionHistory::Update(const FrameView& frame, int threshold) {
    const double t = steadySeconds_();
    const int w = frame.width(), h = frame.height();
    if (history_.empty() || history_.cols != w || history_.rows != h) {
        for (cv::Mat& image : ring_) image = cv::Mat::zeros(h, w, CV_8U);
        history_ = cv::Mat::zeros(h, w, CV_64F);
        mask_.create(h, w, CV_8U);
    }
    cv::cvtColor(frame.mat(), ring_[newest_], cv::COLOR_BGR2GRAY);
    const int previous = newest_;
    newest_ = (newest_ + 1) % 4;
    cv::Mat& moved = ring_[newest_];
    cv::absdiff(ring_[previous], moved, moved);
    const uint8_t limit = uint8_t(std::clamp(threshold, 0, 255));
    for (int row = 0; row < h; ++row) {
        const uint8_t* difference = moved.ptr<uint8_t>(row);
        double* last = history_.ptr<double>(row);
        uint8_t* mask = mask_.ptr<uint8_t>(row);
        for (int x = 0; x < w; ++x) {
            if (difference[x] > limit) {
                last[x] = t;
                mask[x] = 255;
                continue;
            }
            if (last[x] < t - kDuration) last[x] = 0.0;
            mask[x] = cv::saturate_cast<uint8_t>((last[x] - t + kDuration) * 255.0);
        }
    }
    return mask_;
}
