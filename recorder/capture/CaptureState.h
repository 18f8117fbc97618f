#pragma once
// The state the capture loop's timer thread and the user-interface thread share: the ring of
// frame slots, its indexes and the counters. A slot belongs to the capture side while its
// `filled` is 0 and to the writer while it is 1; `filled` is published (release) after the
// pixels and read (acquire) before them. The capture side fills the slots strictly in ring
// order and the writer takes them in that order, so frames reach the file as they were taken.
// Counters more than one thread touches are atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/RectLTRB.h"

struct FrameSlot {
    std::vector<uint8_t> bits;  // the bottom-up bitmap of the capture format
    int64_t dropsBefore = 0;    // frames dropped since the previous filled slot; set before `filled`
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
    std::atomic<int64_t> framesTaken{0};         // slots filled for the writer
    // The capture side's drops since its last filled slot: the writer writes them as empty
    // chunks before that slot's frame, or at the stop after the last frame.
    std::atomic<int64_t> pendingDrops{0};
    // What the writer put into the file: chunks with a picture, empty chunks for drops.
    std::atomic<int64_t> picturesWritten{0};
    std::atomic<int64_t> emptyWritten{0};
    std::atomic<int> captureOnTimer{1};
    std::atomic<int64_t> startTime{0};  // the capture clock's time of the take's start
    double msPerFrame = 100;
    int periodMs = 100;

    // Allocates every slot for frames of `imageSize` bytes and resets indexes and counters.
    void SetUpRing(uint64_t imageSize);
    void TearDownRing();
    // framesWritten counts what enters the file's order: a frame when its slot is filled for
    // the writer, a drop when it is queued. The writer may be far behind (a compressor slower
    // than the frames come); what it has yet to write counts all the same.
    //
    // A frame is dropped (the next slot is still full, or its tick was missed): counts the
    // drop (framesWritten and framesDropped both rise) and gives true when drops now pass
    // half of framesWritten, which stops the recording. Otherwise the empty chunk is queued
    // for the writer (pendingDrops) and framesWritten rises once more for it. So a drop stops
    // the recording only while no frame has been taken yet.
    bool CountDrop();
    // A frame was filled for the writer: framesWritten rises unless a forced stop has marked
    // it.
    void CountWritten();
    // A tick was missed (a stall): a drop counted and queued like any other, which does not
    // stop the recording, since a late tick says nothing of whether the writer keeps up.
    void CountMissedTick();
};

// Auto-pan of one axis: `start` moved by `delta`, then kept inside [low, high): at `low` when
// before it, at high − size − 1 when start + size reaches `high`.
int PanAxis(int start, int size, int delta, int low, int high);
// Whether grab `grabCount` reads the screen (every `cursFrame`-th does; the others repeat it).
inline bool GrabReadsScreen(int64_t grabCount, int cursFrame) { return cursFrame <= 1 || grabCount % cursFrame == 0; }
