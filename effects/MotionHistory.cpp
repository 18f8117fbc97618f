#include "effects/MotionHistory.h"

#include <algorithm>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// One row: a pixel that moved takes the time t and 255; another forgets a motion older than
// the duration and takes 255 × (1 − its age), rounded, 0 at most a second.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void UpdateRow(const uint8_t* __restrict difference, double* __restrict last, uint8_t* __restrict mask, int width,
               uint8_t limit, double t) {
    for (int x = 0; x < width; ++x) {
        const bool moved = difference[x] > limit;
        const double kept = last[x] < t - CMotionHistory::kDuration ? 0.0 : last[x];
        const double time = moved ? t : kept;
        last[x] = time;
        const double value = std::clamp((time - t + CMotionHistory::kDuration) * 255.0, 0.0, 255.0);
        mask[x] = moved ? uint8_t(255) : uint8_t(int(value + 0.5));
    }
}

}  // namespace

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
    for (int row = 0; row < h; ++row)
        UpdateRow(moved.ptr<uint8_t>(row), history_.ptr<double>(row), mask_.ptr<uint8_t>(row), w, limit, t);
    return mask_;
}
