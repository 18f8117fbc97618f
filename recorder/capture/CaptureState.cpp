#include "recorder/capture/CaptureState.h"

void CaptureState::SetUpRing(uint64_t imageSize) {
    for (FrameSlot& slot : frames) {
        slot.bits.assign(imageSize, 0);
        slot.filled = 0;
        slot.dropsBefore = 0;
    }
    captureIndex = -1;
    writeIndex = -1;
    grabCount = 0;
    tickCount = 0;
    framesWritten = 0;
    framesDropped = 0;
    framesTaken = 0;
    pendingDrops = 0;
    picturesWritten = 0;
    emptyWritten = 0;
    captureOnTimer = 1;
}

void CaptureState::TearDownRing() {
    for (FrameSlot& slot : frames) {
        std::vector<uint8_t>().swap(slot.bits);
        slot.filled = 0;
    }
}

bool CaptureState::CountDrop() {
    const int64_t written = framesWritten.fetch_add(1) + 1;
    const int64_t dropped = framesDropped.fetch_add(1) + 1;
    if (2 * dropped > written) return true;
    ++pendingDrops;
    CountWritten();
    return false;
}

void CaptureState::CountMissedTick() {
    ++framesDropped;
    ++pendingDrops;
    CountWritten();
    CountWritten();
}

void CaptureState::CountWritten() {
    int64_t written = framesWritten.load();
    while (written >= 0 && !framesWritten.compare_exchange_weak(written, written + 1)) {
    }
}

int PanAxis(int start, int size, int delta, int low, int high) {
    start += delta;
    if (start < low) return low;
    if (start + size >= high) return high - size - 1;
    return start;
}
