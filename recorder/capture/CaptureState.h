#pragma once
// The state the capture loop's timer thread and the user-interface thread share: the ring of
// frame slots, its indexes and the counters. A slot belongs to the capture side while its
// `filled` is 0 and to the writer while it is 1; `filled` is published (release) after the
// pixels and read (acquire) before them. Counters both threads touch are atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/RectLTRB.h"

struct FrameSlot {
    std::vector<uint8_t> bits;  // the bottom-up bitmap of the capture format
    std::atomic<int> filled{0};
};

struct CaptureState {
    static constexpr int kRingSize = 10;

    std::array<FrameSlot, kRingSize + 1> frames;  // slot 10 keeps the last screen read
    std::atomic<int> captureIndex{-1};           // the capture side's
    std::atomic<int> writeIndex{-1};             // the writer's
    std::atomic<int64_t> grabCount{0};
    std::atomic<int64_t> tickCount{0};
    std::atomic<int64_t> framesWritten{0};       // −10 marks a stop forced by dropped frames
    std::atomic<int64_t> framesDropped{0};
    std::atomic<int> captureOnTimer{1};
    std::atomic<uint32_t> startTime{0};
    double msPerFrame = 100;
    int periodMs = 100;

    // Allocates every slot for frames of `imageSize` bytes and resets indexes and counters.
    void SetUpRing(uint64_t imageSize);
    void TearDownRing();
    // A tick found the next slot still full: counts the drop (framesWritten and
    // framesDropped both rise) and gives true when drops now pass half of framesWritten,
    // which stops the recording.
    bool CountDrop();
    // The writer wrote a chunk: framesWritten rises unless a forced stop has marked it.
    void CountWritten();
};

// Auto-pan of one axis: `start` moved by `delta`, then kept inside [low, high): at `low` when
// before it, at high − size − 1 when start + size reaches `high`.
int PanAxis(int start, int size, int delta, int low, int high);
// Whether grab `grabCount` reads the screen (every `cursFrame`-th does; the others repeat it).
inline bool GrabReadsScreen(int64_t grabCount, int cursFrame) { return cursFrame <= 1 || grabCount % cursFrame == 0; }
