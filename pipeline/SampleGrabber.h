#pragma once
// The frame holder at the end of every source graph. The graph's streaming thread copies
// each new camera sample into one bottom-up BGR frame owned here; a movie's sample is held
// as it was decoded, its planes, and converted only where it is drawn: by the composition
// straight into its layer's picture, or into the frame here for whoever asks for the frame.
// The frame pump and the poster-frame reader borrow the sample under the grabber's lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Result.h"
#include "pipeline/IFrameComposer.h"
#include "pipeline/YuvPlanes.h"

class Event;

// How the pixels of a sample are laid out: packed B,G,R rows of `stride` bytes. GStreamer
// delivers rows top-down; a bottom-up source says so with topDown = false.
struct VideoSampleFormat {
    int width = 0;
    int height = 0;
    int stride = 0;
    bool topDown = true;

    bool operator==(const VideoSampleFormat&) const = default;
};

struct SampleSize {
    int width = 0;
    int height = 0;
};

class IMySampleGrabber {
public:
    virtual ~IMySampleGrabber() = default;
    // Stores the layout of the samples to come. Any thread.
    virtual HResult SetMediaType(const VideoSampleFormat* format) = 0;
    // Returns the frame (a held movie sample converted into it first) and keeps the grabber
    // locked, or returns null and holds nothing when no frame has arrived yet. Every non-null
    // result must be followed by exactly one UnlockImage on the same thread. The frame is
    // valid only until that UnlockImage.
    virtual Frame* LockImage() = 0;
    // For the composition: as LockImage, but a held movie sample is lent as its planes
    // (`input.planes`, `input.frame` null) instead of being converted; `input.source` is
    // this grabber. False, holding nothing, before the first sample.
    virtual bool LockInput(InputFrame& input) = 0;
    virtual void UnlockImage() = 0;
    // The event is set after every sample; null clears it. The event is lent, not owned.
    // Any thread, while the graph delivers no samples.
    virtual void SetNotifyEvent(Event* event) = 0;
    // The size the source's pictures have as decoded, before the graph scales them to the
    // size asked for: the shape they are drawn in. 0 x 0 before the first sample. Any
    // thread, also while the frame is locked.
    virtual SampleSize GetSourceSize() const = 0;
    // Asks for samples of this size from now on; a graph that does not scale (a camera's)
    // goes on as it was. Any thread, also while the frame is locked.
    virtual void RequestSize(int width, int height) = 0;
};

class CSampleGrabber final : public IMySampleGrabber {
public:
    CSampleGrabber() = default;
    CSampleGrabber(const CSampleGrabber&) = delete;
    CSampleGrabber& operator=(const CSampleGrabber&) = delete;

    static std::shared_ptr<CSampleGrabber> Create() { return std::make_shared<CSampleGrabber>(); }

    HResult SetMediaType(const VideoSampleFormat* format) override;
    Frame* LockImage() override;
    bool LockInput(InputFrame& input) override;
    void UnlockImage() override;
    void SetNotifyEvent(Event* event) override;
    SampleSize GetSourceSize() const override;
    void RequestSize(int width, int height) override;

    // What scales the graph's samples to a requested size; without one requests are only
    // noted. Set once, before the graph delivers samples; called on the requesting thread,
    // once per new size.
    using SizeRequestHandler = std::function<void(int width, int height)>;
    void SetSizeRequestHandler(SizeRequestHandler handler) { sizeRequestHandler_ = std::move(handler); }

    // One sample, on the streaming thread: copied into the frame, flipped to bottom-up.
    // `sampleFormat` replaces the stored layout when given. A sample shorter than the frame
    // fills only what it holds; a longer one is cut at the frame's size. kFail when no
    // layout is known or there are no pixels; the notify event is set in every case.
    HResult SampleCB(double sampleTime, const uint8_t* data, size_t length,
                     const VideoSampleFormat* sampleFormat = nullptr);
    // One planar sample, on the streaming thread: held, not copied; the planes stay valid
    // while `keeper` lives, which the grabber keeps until the next sample. kFail for planes
    // without pixels or size (the last sample stays); the notify event is set in every case.
    HResult SamplePlanes(const YuvPlanes& planes, std::shared_ptr<const void> keeper);

private:
    struct State {
        std::optional<VideoSampleFormat> format;
        Frame image;  // empty until the first sample with a known layout
        // The newest movie sample, while it has not been converted into the image.
        YuvPlanes planes;
        std::shared_ptr<const void> planesKeeper;
        Event* notifyEvent = nullptr;
    };
    using Shared = Guarded<State>;

    static void CopyRows(const VideoSampleFormat& format, const uint8_t* data, size_t length, Frame& image);

    static uint64_t Pack(int width, int height) { return uint64_t(uint32_t(width)) << 32 | uint32_t(height); }

    Shared state_;
    // Read while the frame is lent, so outside the state's lock.
    std::atomic<uint64_t> sourceSize_{0};
    std::atomic<uint64_t> requestedSize_{0};
    SizeRequestHandler sizeRequestHandler_;
    // The lock lent out by LockImage; touched only by the thread that holds it.
    std::optional<Shared::Access> lent_;
};
