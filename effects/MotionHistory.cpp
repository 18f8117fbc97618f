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
void UpdateRow(const uint8_t* __restrict difference, float* __restrict last, uint8_t* __restrict mask, int width,
               uint8_t limit, float t) {
    const float duration = float(CMotionHistory::kDuration);
    for (int x = 0; x < width; ++x) {
        const float old = last[x];
        const float kept = old < t - duration ? 0.0f : old;
        const float time = difference[x] > limit ? t : kept;  // a motion now: exactly t
        last[x] = time;
        float value = (time - t + duration) * 255.0f + 0.5f;  // 255.5 for a motion now
        value = value < 0.0f ? 0.0f : value;
        value = value > 255.0f ? 255.0f : value;
        mask[x] = uint8_t(int(value));
    }
}

constexpr double kEpochSpan = 1024.0;

}  // namespace

CMotionHistory::CMotionHistory(std::function<double()> steadySeconds) : steadySeconds_(std::move(steadySeconds)) {}

void CMotionHistory::Reset() {
    for (cv::Mat& image : ring_) image.release();
    history_.release();
    mask_.release();
    newest_ = 0;
}

// Every picture of the ring is the frame's own grey picture, so nothing counts as moved until
// something moves. Earlier pictures are no guide at a new size: the layer letterboxes a movie
// or picture to the output's shape, so its bars and picture lie elsewhere than in any cut of
// the old ones, and zeroed pictures would make all that is bright move at once.
void CMotionHistory::StartFrom(const FrameView& frame, double t) {
    cv::Mat grey;
    cv::cvtColor(frame.mat(), grey, cv::COLOR_BGR2GRAY);
    for (cv::Mat& image : ring_) grey.copyTo(image);
    history_ = cv::Mat::zeros(frame.height(), frame.width(), CV_32F);
    mask_.create(frame.height(), frame.width(), CV_8U);
    epoch_ = t - kDuration;  // the first frame's time is 1: "no motion" (0) lies a second back
}

const cv::Mat& CMotionHistory::Update(const FrameView& frame, int threshold) {
    const double t = steadySeconds_();
    const int w = frame.width(), h = frame.height();
    if (history_.cols != w || history_.rows != h) StartFrom(frame, t);
    if (t - epoch_ > kEpochSpan) {
        // Times older than the duration are 0 either way; the others move with the epoch.
        const float shift = float(t - kDuration - epoch_);
        epoch_ += double(shift);
        cv::subtract(history_, shift, history_);
        cv::max(history_, 0.0, history_);
    }
    cv::cvtColor(frame.mat(), ring_[newest_], cv::COLOR_BGR2GRAY);
    const int previous = newest_;
    newest_ = (newest_ + 1) % 4;
    cv::Mat& moved = ring_[newest_];
    cv::absdiff(ring_[previous], moved, moved);
    const uint8_t limit = uint8_t(std::clamp(threshold, 0, 255));
    for (int row = 0; row < h; ++row)
        UpdateRow(moved.ptr<uint8_t>(row), history_.ptr<float>(row), mask_.ptr<uint8_t>(row), w, limit, float(t - epoch_));
    return mask_;
}
