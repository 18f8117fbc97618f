#include "recorder/capture/PauseCuts.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The first sample frame taken at or after `ms`.
int64_t FrameAt(double ms, double originMs, double framesPerMs) {
    if (ms == std::numeric_limits<double>::infinity()) return std::numeric_limits<int64_t>::max();
    if (ms == -std::numeric_limits<double>::infinity()) return std::numeric_limits<int64_t>::min();
    return int64_t(std::ceil((ms - originMs) * framesPerMs - 1e-6));
}

}  // namespace

void PauseCuts::Reset(double msPerFrame, bool paused) {
    msPerFrame_ = msPerFrame;
    nextTick_ = 1;
    cuts_.clear();
    writerCut_ = 0;
    endMs_ = std::numeric_limits<double>::infinity();
    silenceAdded_ = 0;
    // Started paused: nothing before the first tick kept is in the file.
    if (paused) cuts_.push_back({-std::numeric_limits<double>::infinity()});
}

void PauseCuts::Pause() {
    if (cuts_.empty() || !cuts_.back().open) cuts_.push_back({TickMs(nextTick_)});
}

void PauseCuts::Resume() {
    if (cuts_.empty() || !cuts_.back().open) return;
    cuts_.back().toMs = TickMs(nextTick_);
    cuts_.back().open = false;
}

void PauseCuts::AddSilence(uint32_t frames) {
    if (cuts_.empty() || !cuts_.back().open) return;
    cuts_.back().silence += frames;
    silenceAdded_ += frames;
}

void PauseCuts::End(double stopMs) {
    endMs_ = stopMs;
    if (!cuts_.empty() && cuts_.back().open) cuts_.back().open = false;
}

PauseCuts::Step PauseCuts::Next(int64_t frame, double originMs, double framesPerMs) {
    Step step = NextInCuts(frame, originMs, framesPerMs);
    // Nothing taken at or after the stop is the take's, however soon it was handed over.
    const int64_t end = FrameAt(endMs_, originMs, framesPerMs);
    if (frame >= end) return {Step::kDrop, std::numeric_limits<int64_t>::max(), step.silence};
    if (step.kind != Step::kHold) step.until = std::min(step.until, end);
    return step;
}

PauseCuts::Step PauseCuts::NextInCuts(int64_t frame, double originMs, double framesPerMs) {
    Step step;
    for (; writerCut_ < cuts_.size(); ++writerCut_) {
        Cut& cut = cuts_[writerCut_];
        const int64_t from = FrameAt(cut.fromMs, originMs, framesPerMs);
        if (frame < from) {
            step.until = from;
            return step;
        }
        step.silence += std::exchange(cut.silence, 0);
        // While paused, every tick not taken yet is left out: the sound before it surely is.
        const int64_t to = FrameAt(cut.open ? TickMs(nextTick_) : cut.toMs, originMs, framesPerMs);
        if (frame < to) {
            step.kind = Step::kDrop;
            step.until = to;
            return step;
        }
        if (cut.open) {
            step.kind = Step::kHold;
            return step;
        }
    }
    return step;
}

double PauseCuts::FileMs(double ms) const {
    double file = ms - TickMs(1);
    for (const Cut& cut : cuts_)
        if (!cut.open && cut.toMs <= ms) file -= cut.toMs - std::max(cut.fromMs, TickMs(1));
    return file;
}

int64_t PauseCuts::FramesToTheEnd(double framesPerMs) const {
    // A pause that lasted to the stop ended the file where it began.
    const bool pausedToTheEnd = !cuts_.empty() && cuts_.back().toMs == std::numeric_limits<double>::infinity();
    const double endMs = pausedToTheEnd ? std::min(endMs_, cuts_.back().fromMs) : endMs_;
    if (!std::isfinite(endMs)) return int64_t(silenceAdded_);  // paused from the start
    return std::max<int64_t>(0, std::llround((FileMs(endMs) + TickMs(1)) * framesPerMs)) + int64_t(silenceAdded_);
}

uint32_t PauseCuts::TakeAllSilence() {
    uint32_t silence = 0;
    for (Cut& cut : cuts_) silence += std::exchange(cut.silence, 0);
    return silence;
}
