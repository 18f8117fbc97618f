#include "recorder/capture/CaptureTimer.h"

int32_t NextTimerDelay(int32_t lateMs, int32_t periodMs) {
    if (lateMs > 5) return periodMs - 10;
    if (lateMs < -5) return periodMs - lateMs;
    return periodMs;
}

void CaptureTimer::Start(uint32_t delayMs, Tick tick) {
    Kill();
    tick_ = std::move(tick);
    cancel_ = false;
    deadline_ = clock_.NowMs() + delayMs;
    armed_ = true;
    thread_ = std::thread([this] { Run(); });
}

void CaptureTimer::Arm(uint32_t delayMs) {
    deadline_ = clock_.NowMs() + delayMs;
    armed_ = true;
}

void CaptureTimer::Kill() {
    cancel_ = true;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void CaptureTimer::Run() {
    while (armed_.exchange(false)) {
        if (!clock_.SleepUntil(deadline_, cancel_)) return;
        if (cancel_) return;
        tick_();
    }
}
