#include "vcam/VcamSession.h"

#include <cstdio>
#include <thread>

#include "app/Frame.h"
#include "app/Tick.h"
#include "pipeline/FileMapping.h"
#include "pipeline/OutputSizeRule.h"
#include "platform/Fnv1a.h"
#include "platform/Utf16.h"
#include "vcam/NoSignalPicture.h"
#include "vcam/VcamOutput.h"

std::string VcamSession::ClientNameFor(const std::string& output) {
    constexpr size_t kMostUnits = 63;  // the channel record's name, less its NUL
    const std::string whole = "pelzora-vcam " + output;
    if (platform::ToUtf16(whole).size() <= kMostUnits) return whole;
    const uint64_t hash = platform::Fnv1a(output);
    char hashText[10];
    std::snprintf(hashText, sizeof hashText, " %08x", static_cast<uint32_t>(hash ^ hash >> 32));
    const std::string start = "pelzora-vcam ...";
    // The output's end, from a character's first byte on, as much as fits.
    size_t from = output.size();
    while (from > 0) {
        size_t next = from - 1;
        while (next > 0 && (static_cast<unsigned char>(output[next]) & 0xC0) == 0x80) --next;
        if (platform::ToUtf16(start + output.substr(next) + hashText).size() > kMostUnits) break;
        from = next;
    }
    return start + output.substr(from) + hashText;
}

VcamSession::VcamSession(CFileMapping& channel, VcamOutput& output, Settings settings)
    : channel_(channel),
      output_(output),
      settings_(std::move(settings)),
      logo_(settings_.logoPath),
      keeper_(channel_, settings_.clientName, output_.width(), output_.height()) {
    outgoing_.resize(FrameConverter::YuyvSize(output_.width(), output_.height()));
    incoming_.resize(outgoing_.size());
}

int VcamSession::Run(const std::atomic<bool>& stop) {
    ShowNoSignal();
    auto nextFrame = std::chrono::steady_clock::now();
    int result = 0;
    while (!stop.load()) {
        const bool consumer = output_.HasConsumer();
        UpdateRegistration(consumer);
        WaitAgainAfterAPause();
        const bool fresh = consumer && ReadChannel();
        if (!fresh && framesWritten_ == 0 && WaitingForOwnSize()) {
            // Nothing written yet: the first frame waits for the program to serve this size.
            constexpr std::chrono::milliseconds kPollInterval{10};
            std::this_thread::sleep_for(kPollInterval);
            nextFrame = std::chrono::steady_clock::now();
            continue;
        }
        if (!output_.WriteFrame(outgoing_.data(), outgoing_.size())) {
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
    // Registration itself happens with the first read that carries the size. The keeper
    // stops first, so that it cannot register the client again behind the disconnect.
    keeper_.Keep(consumer);
    if (registered_ && !consumer)
        channel_.NotifyServerAboutClientConnection(false, settings_.clientName, 0, 0);
    if (!registered_ && consumer) {
        registeredAt_ = std::chrono::steady_clock::now();
        ownSizeServed_ = false;
    }
    registered_ = consumer;
}

void VcamSession::WaitAgainAfterAPause() {
    const auto now = std::chrono::steady_clock::now();
    if (registered_ && ownSizeServed_ && now - lastPass_ > settings_.dropAfter) {
        registeredAt_ = now;
        ownSizeServed_ = false;
    }
    lastPass_ = now;
}

bool VcamSession::WaitingForOwnSize() const {
    const auto wait = programSaysWhomFor_ ? settings_.unheardWait : settings_.ownSizeWait;
    return registered_ && std::chrono::steady_clock::now() - registeredAt_ < wait;
}

bool VcamSession::IsServedSize(int width, int height) {
    const CFileMapping::FrameSize forced = channel_.GetForcedFrameSize();
    if (forced.width != 0 || forced.height != 0) return width == forced.width && height == forced.height;
    // A record not refreshed for a while belongs to a client that has gone (or stopped): the
    // program still counts it until it drops it, and may go on serving its size until then,
    // but that size is not this client's to show. Left out, its frames stay held back.
    constexpr uint32_t kGoingAfterMs = 250;
    std::vector<ClientInfo> records;
    channel_.GetClientInfo(records);
    const uint32_t now = TickCount();
    std::vector<ClientFrameRequest> clients;
    bool self = false;
    for (const ClientInfo& record : records) {
        const std::string name = CFileMapping::ClientName(record);
        if (name == settings_.clientName) {
            self = true;
        } else if (TickElapsed(record.lastSeen, now) > kGoingAfterMs) {
            continue;
        }
        clients.push_back({name, record.width, record.height});
    }
    // Not in the table yet: the read that carries this frame registers it.
    if (!self) clients.push_back({settings_.clientName, output_.width(), output_.height()});
    const OutputSize served = ChooseOutputFrameSize(clients);
    return width == served.width && height == served.height;
}

bool VcamSession::ReadChannel() {
    MediaSampleDesc desc{};
    const int locked = channel_.LockMediaSample(0, desc);
    // Another process held the channel a while (stopped by a signal, say): the program may
    // well be serving, and the last frame stays until the next try.
    if (locked == kChannelBusy) return false;
    if (locked != 0) {
        ShowNoSignal();
        Announce();
        return true;
    }
    const bool sane = desc.dataSize > 0 && desc.width > 0 && desc.height > 0 &&
                      static_cast<int64_t>(FrameStride(desc.width)) * desc.height == desc.dataSize;
    // Converted where it lies in the channel, in one pass, instead of being copied out first.
    // The logo flag and whom the frame was made for come with the read: the channel's mutex,
    // which the program's frame pump waits for too, is not taken once more for them.
    ReadDetails details;
    const bool ownSize = desc.width == output_.width() && desc.height == output_.height();
    if (ownSize) ownSizeServed_ = true;
    // A frame of another size is still read, which registers the client and tells the
    // program the size it waits for, but not shown while the program may yet serve that size,
    // also after a frame of this size came: that may be the last one composed for a client
    // that left just before this one registered (a camera opened again at its size), after
    // which the program goes back to its idle size until it hears of this one. A frame made
    // once the program had heard of this client is what this client gets (beside a larger one,
    // or at a forced size). A program that does not say so is asked through the table, before
    // the read, since the read's callback may not use the channel.
    const bool servedByTheTable =
        !ownSize && !programSaysWhomFor_ && WaitingForOwnSize() && IsServedSize(desc.width, desc.height);
    bool show = false;
    const bool read = sane && channel_.ReadMediaSampleData(
                                  0, static_cast<size_t>(desc.dataSize), settings_.clientName, output_.width(),
                                  output_.height(),
                                  [&](const uint8_t* frame) {
                                      programSaysWhomFor_ = details.heard != HeardOfReader::Unsaid;
                                      show = ownSize || details.heard == HeardOfReader::Yes ||
                                             (details.heard == HeardOfReader::Unsaid && servedByTheTable) ||
                                             !WaitingForOwnSize();
                                      if (!show) return;
                                      converter_.Convert(frame, desc.width, desc.height, FrameStride(desc.width),
                                                         incoming_.data(), output_.width(), output_.height(),
                                                         output_.layout());
                                  },
                                  &details) == 0;
    channel_.UnlockMediaSample(0);
    // A read that failed may have converted part of a frame the program overwrote meanwhile
    // (this camera held the slot too long, stopped by a signal, and was passed over): it goes
    // no further than incoming_.
    if (!read || !show) return false;  // keep showing the last frame
    outgoing_.swap(incoming_);
    if (details.logoFlag == 1) logo_.Draw(outgoing_.data(), output_.width(), output_.height(), output_.layout());
    showingNoSignal_ = false;
    ++framesFromChannel_;
    return true;
}

void VcamSession::Announce() {
    // Well within the half second after which the program drops a client that has not read
    // (or announced itself).
    constexpr std::chrono::milliseconds kAnnounceInterval{200};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAnnounced_ < kAnnounceInterval) return;
    lastAnnounced_ = now;
    channel_.NotifyServerAboutClientConnection(true, settings_.clientName, output_.width(), output_.height());
}

void VcamSession::ShowNoSignal() {
    if (showingNoSignal_) return;
    Frame picture = MakeNoSignalPicture(output_.width(), output_.height());
    converter_.Convert(picture.data(), picture.width(), picture.height(), picture.stride(), outgoing_.data(),
                       output_.width(), output_.height(), output_.layout());
    showingNoSignal_ = true;
}
