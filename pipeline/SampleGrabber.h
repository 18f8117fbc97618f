#pragma once
// The frame holder at the end of every source graph. The graph's streaming thread copies
// each new sample into one bottom-up BGR frame owned here; the frame pump and the poster-frame
// reader borrow that frame under the grabber's lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Result.h"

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

class IMySampleGrabber {
public:
    virtual ~IMySampleGrabber() = default;
    // Stores the layout of the samples to come. Any thread.
    virtual HResult SetMediaType(const VideoSampleFormat* format) = 0;
    // Returns the frame and keeps the grabber locked, or returns null and holds nothing when
    // no frame has arrived yet. Every non-null result must be followed by exactly one
    // UnlockImage on the same thread. The frame is valid only until that UnlockImage.
    virtual Frame* LockImage() = 0;
    virtual void UnlockImage() = 0;
    // The event is set after every sample; null clears it. The event is lent, not owned.
    // Any thread, while the graph delivers no samples.
    virtual void SetNotifyEvent(Event* event) = 0;
};

class CSampleGrabber final : public IMySampleGrabber {
public:
    CSampleGrabber() = default;
    CSampleGrabber(const CSampleGrabber&) = delete;
    CSampleGrabber& operator=(const CSampleGrabber&) = delete;

    static std::shared_ptr<CSampleGrabber> Create() { return std::make_shared<CSampleGrabber>(); }

    HResult SetMediaType(const VideoSampleFormat* format) override;
    Frame* LockImage() override;
    void UnlockImage() override;
    void SetNotifyEvent(Event* event) override;

    // One sample, on the streaming thread: copied into the frame, flipped to bottom-up.
    // `sampleFormat` replaces the stored layout when given. A sample shorter than the frame
    // fills only what it holds; a longer one is cut at the frame's size. kFail when no
    // layout is known or there are no pixels; the notify event is set in every case.
    HResult SampleCB(double sampleTime, const uint8_t* data, size_t length,
                     const VideoSampleFormat* sampleFormat = nullptr);

private:
    struct State {
        std::optional<VideoSampleFormat> format;
        Frame image;  // empty until the first sample with a known layout
        Event* notifyEvent = nullptr;
    };
    using Shared = Guarded<State>;

    static void CopyRows(const VideoSampleFormat& format, const uint8_t* data, size_t length, Frame& image);

    Shared state_;
    // The lock lent out by LockImage; touched only by the thread that holds it.
    std::optional<Shared::Access> lent_;
};
