#pragma once
// A still or animated picture held in memory, decoded frame by frame. The file's bytes are
// read once; the picture's size is checked before anything is decoded; the frames of an
// animation are decoded one after another from one open reader over those bytes, and kept
// while they fit a budget, so a loop shows the kept ones again without decoding them.
//
// Threads: one thread at a time (its owner's lock).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Frame.h"

class AnimatedPicture {
public:
    enum class Status { kOk, kUnreadable, kTooLarge };
    // Frames decoded beyond this many bytes are decoded again when shown again (the first
    // frame is always kept).
    static constexpr size_t kMaxKeptBytes = size_t(64) << 20;

    explicit AnimatedPicture(size_t maxKeptBytes = kMaxKeptBytes);
    ~AnimatedPicture();
    AnimatedPicture(const AnimatedPicture&) = delete;
    AnimatedPicture& operator=(const AnimatedPicture&) = delete;

    // Takes the file's bytes and decodes the first frame. kTooLarge, before decoding, when the
    // picture is wider than maxWidth or higher than maxHeight; kUnreadable when it cannot be
    // decoded. The object is empty after a failure.
    Status Open(std::string bytes, int maxWidth, int maxHeight);
    // The frames of an animation; 0 for a picture of a still format.
    int GetFrameCount() const { return frameCount_; }
    // The current frame's delay in hundredths of a second.
    int GetFrameDelay() const { return currentDelay_; }
    // The current frame, bottom-up B,G,R; empty before a successful Open.
    FrameView GetCurrent() const { return current_ ? current_->view() : FrameView(); }
    // Makes frame `index` current. False when it cannot be decoded; the current frame stays.
    bool SelectFrame(int index);

private:
    struct Reader;
    struct DecodedFrame {
        Frame frame;
        int delay = 0;  // hundredths of a second
    };
    // Decodes the frame at the reader's position; false at the end or on damage.
    bool ReadNext(DecodedFrame& decoded);
    bool RestartReader();
    void Show(const DecodedFrame& decoded);

    const size_t maxKeptBytes_;
    std::string bytes_;
    std::unique_ptr<Reader> reader_;
    int nextToRead_ = 0;
    int frameCount_ = 0;
    std::vector<DecodedFrame> kept_;  // frames 0 .. n-1
    size_t keptBytes_ = 0;
    DecodedFrame scratch_;  // the current frame when it is not kept
    const Frame* current_ = nullptr;
    int currentDelay_ = 0;
};
