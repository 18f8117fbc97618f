#include "vcam/VcamSession.h"

#include <thread>

#include "app/Frame.h"
#include "pipeline/FileMapping.h"
#include "vcam/NoSignalPicture.h"
#include "vcam/VcamOutput.h"

VcamSession::VcamSession(CFileMapping& channel, VcamOutput& output, Settings settings)
    : channel_(channel), output_(output), settings_(std::move(settings)) {
    yuyv_.resize(FrameConverter::YuyvSize(output_.width(), output_.height()));
}

int VcamSession::Run(const std::atomic<bool>& stop) {
    ShowNoSignal();
    auto nextFrame = std::chrono::steady_clock::now();
    int result = 0;
    while (!stop.load()) {
        const bool consumer = output_.HasConsumer();
        UpdateRegistration(consumer);
        if (consumer) ReadChannel();
        if (!output_.WriteFrame(yuyv_.data(), yuyv_.size())) {
            result = 1;
            break;
        }
        ++framesWritten_;
        if (settings_.frameLimit > 0 && framesWritten_ >= settings_.frameLimit) break;
        nextFrame += settings_.frameInterval;
        const auto now = std::chrono::steady_clock::now();
        if (nextFrame < now) nextFrame = now;  // late: do not rush to catch up
        std::this_thread::sleep_until(nextFrame);
    }
    UpdateRegistration(false);
    return result;
}

void VcamSession::UpdateRegistration(bool consumer) {
    // Registration itself happens with the first read that carries the size.
    if (registered_ && !consumer)
        channel_.NotifyServerAboutClientConnection(false, settings_.clientName, 0, 0);
    registered_ = consumer;
}

void VcamSession::ReadChannel() {
    MediaSampleDesc desc{};
    if (channel_.LockMediaSample(0, desc) != 0) {
        ShowNoSignal();
        Announce();
        return;
    }
    const bool sane = desc.dataSize > 0 && desc.width > 0 && desc.height > 0 &&
                      static_cast<int64_t>(FrameStride(desc.width)) * desc.height == desc.dataSize;
    bool read = false;
    if (sane) {
        pixels_.resize(static_cast<size_t>(desc.dataSize));
        read = channel_.GetMediaSampleData(0, pixels_.data(), pixels_.size(), settings_.clientName, output_.width(),
                                           output_.height()) == 0;
    }
    channel_.UnlockMediaSample(0);
    if (!read) return;  // keep showing the last frame
    converter_.Convert(pixels_.data(), desc.width, desc.height, FrameStride(desc.width), yuyv_.data(),
                       output_.width(), output_.height());
    showingNoSignal_ = false;
    ++framesFromChannel_;
}

void VcamSession::Announce() {
    constexpr std::chrono::milliseconds kAnnounceInterval{500};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAnnounced_ < kAnnounceInterval) return;
    lastAnnounced_ = now;
    channel_.NotifyServerAboutClientConnection(true, settings_.clientName, output_.width(), output_.height());
}

void VcamSession::ShowNoSignal() {
    if (showingNoSignal_) return;
    Frame picture = MakeNoSignalPicture(output_.width(), output_.height());
    converter_.Convert(picture.data(), picture.width(), picture.height(), picture.stride(), yuyv_.data(),
                       output_.width(), output_.height());
    showingNoSignal_ = true;
}
