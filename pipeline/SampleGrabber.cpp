#include "pipeline/SampleGrabber.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Event.h"

HResult CSampleGrabber::SetMediaType(const VideoSampleFormat* format) {
    auto state = state_.lock();
    if (format)
        state->format = *format;
    else
        state->format.reset();
    return kOk;
}

Frame* CSampleGrabber::LockImage() {
    auto state = state_.lock();
    if (state->image.empty()) return nullptr;
    Frame* image = &state->image;
    lent_.emplace(std::move(state));
    return image;
}

void CSampleGrabber::UnlockImage() { lent_.reset(); }

void CSampleGrabber::SetNotifyEvent(Event* event) { state_.lock()->notifyEvent = event; }

HResult CSampleGrabber::SampleCB(double, const uint8_t* data, size_t length, const VideoSampleFormat* sampleFormat) {
    auto state = state_.lock();
    HResult result = kFail;
    if (sampleFormat) state->format = *sampleFormat;
    const std::optional<VideoSampleFormat>& format = state->format;
    if (format && format->width > 0 && format->height != 0 && data) {
        state->image.resize(format->width, std::abs(format->height));
        CopyRows(*format, data, length, state->image);
        result = kOk;
    }
    if (state->notifyEvent) state->notifyEvent->set();
    return result;
}

// Rows go to their bottom-up place in one pass; a short sample fills what it holds.
void CSampleGrabber::CopyRows(const VideoSampleFormat& format, const uint8_t* data, size_t length, Frame& image) {
    const int height = image.height();
    const size_t sourceStride = format.stride > 0 ? static_cast<size_t>(format.stride) : static_cast<size_t>(image.stride());
    const size_t rowBytes = std::min(sourceStride, static_cast<size_t>(image.stride()));
    const bool flip = format.topDown;
    FrameView target = image.view();
    for (int row = 0; row < height; ++row) {
        const size_t offset = static_cast<size_t>(row) * sourceStride;
        if (offset >= length) break;
        const size_t bytes = std::min(rowBytes, length - offset);
        std::memcpy(target.row(flip ? height - 1 - row : row), data + offset, bytes);
    }
}
