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
    if (state->planesKeeper) {
        state->image.resize(state->planes.width, state->planes.height);
        state->planes.ConvertInto(state->image.view(), 0, 0);
        state->planesKeeper.reset();
    }
    if (state->image.empty()) return nullptr;
    Frame* image = &state->image;
    lent_.emplace(std::move(state));
    return image;
}

bool CSampleGrabber::LockInput(InputFrame& input) {
    auto state = state_.lock();
    const bool held = state->planesKeeper != nullptr;
    if (!held && state->image.empty()) return false;
    input = InputFrame(held ? nullptr : &state->image, this);
    input.planes = held ? &state->planes : nullptr;
    lent_.emplace(std::move(state));
    return true;
}

void CSampleGrabber::UnlockImage() { lent_.reset(); }

void CSampleGrabber::SetNotifyEvent(Event* event) { state_.lock()->notifyEvent = event; }

SampleSize CSampleGrabber::GetSourceSize() const {
    const uint64_t packed = sourceSize_.load();
    return {int(packed >> 32), int(uint32_t(packed))};
}

void CSampleGrabber::RequestSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const uint64_t size = Pack(width, height);
    if (requestedSize_.exchange(size) == size) return;
    if (sizeRequestHandler_) sizeRequestHandler_(width, height);
}

HResult CSampleGrabber::SampleCB(double, const uint8_t* data, size_t length, const VideoSampleFormat* sampleFormat) {
    auto state = state_.lock();
    HResult result = kFail;
    if (sampleFormat) state->format = *sampleFormat;
    const std::optional<VideoSampleFormat>& format = state->format;
    if (format && format->width > 0 && format->height != 0 && data) {
        state->planesKeeper.reset();
        sourceSize_ = Pack(format->width, std::abs(format->height));
        state->image.resize(format->width, std::abs(format->height));
        CopyRows(*format, data, length, state->image);
        result = kOk;
    }
    if (state->notifyEvent) state->notifyEvent->set();
    return result;
}

HResult CSampleGrabber::SamplePlanes(const YuvPlanes& planes, std::shared_ptr<const void> keeper) {
    auto state = state_.lock();
    HResult result = kFail;
    if (!planes.empty() && keeper) {
        const bool scaled = planes.sourceWidth > 0 && planes.sourceHeight > 0;
        sourceSize_ = scaled ? Pack(planes.sourceWidth, planes.sourceHeight) : Pack(planes.width, planes.height);
        state->planes = planes;
        state->planesKeeper = std::move(keeper);  // the previous sample goes back to the graph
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
