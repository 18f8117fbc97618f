#include "recorder/capture/CWaveInDevice.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/DiagnosticLog.h"

namespace {

constexpr unsigned kPeriods = 8;
constexpr int kWaitMs = 50;
constexpr int kStopWaits = 20;  // at most a second for the device's last frames
// How long a stop waits for the capture thread to end: the last second's frames and a wait's
// time-out take far less. Longer, the thread is stuck in the device's library (ALSA's
// sound-server plugin can deadlock inside a call once its server is gone).
constexpr auto kThreadEndLimit = std::chrono::seconds(5);
// How long a start waits for the device to open and start: tens of milliseconds, a second
// when a sound server starts with it. Longer, the device's library waits for a frozen server
// (the pulse plugin 30 s), and the take goes on without sound.
constexpr auto kOpenLimit = std::chrono::seconds(2);
// Failed waits and reads in a row, each recovered, after which the device counts as lost.
constexpr int kMostFailuresInARow = 5;
constexpr int kRecoverPauseMs = 10;

bool SetHardwareParameters(snd_pcm_t* pcm, const avi::WaveFormatEx& format, snd_pcm_uframes_t periodFrames) {
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_uframes_t period = periodFrames, buffer = periodFrames * kPeriods;
    int direction = 0;
    return snd_pcm_hw_params_any(pcm, params) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, params,
                                        format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, params, format.nChannels) >= 0 &&
           snd_pcm_hw_params_set_rate(pcm, params, format.nSamplesPerSec, 0) >= 0 &&
           snd_pcm_hw_params_set_period_size_near(pcm, params, &period, &direction) >= 0 &&
           snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer) >= 0 && snd_pcm_hw_params(pcm, params) >= 0;
}

// The error a device in `pcm`'s state gives, as snd_pcm_wait reports it.
int StateError(snd_pcm_t* pcm) {
    switch (snd_pcm_state(pcm)) {
        case SND_PCM_STATE_XRUN:
            return -EPIPE;
        case SND_PCM_STATE_SUSPENDED:
            return -ESTRPIPE;
        case SND_PCM_STATE_DISCONNECTED:
            return -ENODEV;
        default:
            return -EIO;
    }
}

// Whether the frames a wait waits for (the device's avail_min, a period) are ready to read.
bool PeriodReady(snd_pcm_t* pcm) {
    snd_pcm_sw_params_t* params = nullptr;
    snd_pcm_sw_params_alloca(&params);
    snd_pcm_uframes_t least = 1;
    if (snd_pcm_sw_params_current(pcm, params) < 0 || snd_pcm_sw_params_get_avail_min(params, &least) < 0) least = 1;
    const snd_pcm_sframes_t ready = snd_pcm_avail_update(pcm);
    return ready >= snd_pcm_sframes_t(std::max<snd_pcm_uframes_t>(1, least));
}

// snd_pcm_wait keeps to its time-out for each poll only: a sound server's plugin wakes it for
// its own events and it waits again in full, so a stream the server starts late held it two
// seconds, with the stop unseen. This wait keeps to its time-out in all.
int WaitForPeriod(snd_pcm_t* pcm, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int count = snd_pcm_poll_descriptors_count(pcm);
    if (count <= 0) return count < 0 ? count : -EIO;
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int filled = snd_pcm_poll_descriptors(pcm, fds.data(), unsigned(count));
    if (filled <= 0) return filled < 0 ? filled : -EIO;
    if (PeriodReady(pcm)) return 1;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int polled = poll(fds.data(), nfds_t(filled), int(std::max<int64_t>(0, left.count())));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return -errno;
        if (polled == 0) return 0;
        unsigned short events = 0;
        const int checked = snd_pcm_poll_descriptors_revents(pcm, fds.data(), unsigned(filled), &events);
        if (checked < 0) return checked;
        if (events & (POLLERR | POLLNVAL)) return StateError(pcm);
        if (events & POLLIN) return 1;
        if (left.count() <= 0) return 0;
    }
}

}  // namespace

std::vector<CaptureDeviceInfo> CWaveInDevice::CaptureDevices() {
    std::vector<CaptureDeviceInfo> devices;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return devices;
    for (void** hint = hints; *hint; ++hint) {
        char* name = snd_device_name_get_hint(*hint, "NAME");
        char* io = snd_device_name_get_hint(*hint, "IOID");
        char* description = snd_device_name_get_hint(*hint, "DESC");
        const bool capture = !io || std::strcmp(io, "Input") == 0;
        if (name && capture) devices.push_back({name, description ? description : ""});
        free(name);
        free(io);
        free(description);
    }
    snd_device_name_free_hint(hints);
    return devices;
}

std::string CWaveInDevice::DeviceName(int deviceId) {
    if (deviceId < 0) return "default";
    const std::vector<CaptureDeviceInfo> devices = CaptureDevices();
    return size_t(deviceId) < devices.size() ? devices[size_t(deviceId)].name : std::string();
}

bool CWaveInDevice::Refuse(std::string reason) {
    failure_ = std::move(reason);
    // An open the start gave up on answers long after its take said why.
    if (!stop_) platform::LogLine(0, "Zorvex2: %s; recording without sound\n", failure_.c_str());
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return false;
}

bool CWaveInDevice::Open(int deviceId, const avi::WaveFormatEx& format, uint32_t bufferBytes) {
    const std::string name = DeviceName(deviceId);
    if (name.empty()) return Refuse("there is no sound input device number " + std::to_string(deviceId));
    if (format.nBlockAlign == 0) return Refuse("the sound format is not set");
    const std::string device = "the sound device \"" + name + "\"";
    const int opened = snd_pcm_open(&pcm_, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened < 0) {
        pcm_ = nullptr;
        return Refuse(device + " cannot be opened (" + snd_strerror(opened) + ")");
    }
    periodFrames_ = std::max<uint32_t>(1, bufferBytes / format.nBlockAlign);
    if (!SetHardwareParameters(pcm_, format, periodFrames_) || snd_pcm_prepare(pcm_) < 0)
        return Refuse(device + " refuses the format (" + std::to_string(format.nChannels) + " channels, " +
                      std::to_string(format.nSamplesPerSec) + " samples a second, " +
                      std::to_string(format.wBitsPerSample) + " bits)");
    // Started here, before the capture thread reads: a device that does not start is known
    // to the caller, as one that does not open.
    startAt_ = std::chrono::steady_clock::now();
    const int started = snd_pcm_start(pcm_);
    if (started < 0) return Refuse(device + " does not start (" + std::string(snd_strerror(started)) + ")");
    return true;
}

bool CWaveInDevice::Start(int deviceId, const avi::WaveFormatEx& format, uint32_t bufferBytes,
                          CWaveNotifyObj* notify) {
    Stop();
    failure_.clear();
    format_ = format;
    notify_ = notify;
    if (!calls_.wait) calls_.wait = WaitForPeriod;
    if (!calls_.read)
        calls_.read = [](snd_pcm_t* pcm, void* buffer, unsigned long frames) {
            return long(snd_pcm_readi(pcm, buffer, frames));
        };
    if (!calls_.avail) calls_.avail = [](snd_pcm_t* pcm) { return long(snd_pcm_avail(pcm)); };
    failuresInARow_ = 0;
    framesDelivered_ = 0;
    stop_ = false;
    {
        std::lock_guard lock(endMutex_);
        threadDone_ = false;
        opening_ = true;
        opened_ = false;
    }
    // Every ALSA call, the open included, on the capture thread: a sound server's plugin that
    // waits for its frozen server inside the open holds this thread, not the start.
    thread_ = std::thread([this, deviceId, format, bufferBytes] {
        const bool opened = Open(deviceId, format, bufferBytes);
        bool capture = false;
        {
            std::lock_guard lock(endMutex_);
            opening_ = false;
            opened_ = opened;
            capture = opened && !stop_;  // a start that gave up set stop_ under this lock
            threadEnded_.notify_all();
        }
        if (capture) Run();
        // Here, within the stop's limit: a sound server's plugin that waits for its frozen
        // server inside the close holds this thread, not the stop.
        if (pcm_) snd_pcm_close(pcm_);
        std::lock_guard lock(endMutex_);
        threadDone_ = true;
        threadEnded_.notify_all();
    });
    std::unique_lock lock(endMutex_);
    if (!threadEnded_.wait_for(lock, kOpenLimit, [this] { return !opening_; })) {
        stop_ = true;
        lock.unlock();
        LeaveThreadBehind("the sound device did not open within " + std::to_string(kOpenLimit.count()) + " s");
        platform::LogLine(0, "Zorvex2: %s; recording without sound\n", leftBehind_.c_str());
        return false;
    }
    if (opened_) return true;
    lock.unlock();
    thread_.join();  // it ends at once: the device is closed
    return false;
}

void CWaveInDevice::LeaveThreadBehind(std::string reason) {
    // Closing the device under the thread, or joining it, would hang or crash: the thread keeps
    // the device and this object, and delivers nothing more. A delivery under way ends first;
    // none starts after this.
    {
        std::lock_guard delivering(deliverMutex_);
        abandoned_ = true;
    }
    thread_.detach();
    leftBehind_ = std::move(reason);
}

bool CWaveInDevice::captureThreadEnded() const {
    std::lock_guard lock(endMutex_);
    return threadDone_;
}

bool CWaveInDevice::Stop(std::chrono::steady_clock::time_point at) {
    if (!thread_.joinable()) return true;
    stopAt_ = at;
    stop_ = true;
    std::unique_lock lock(endMutex_);
    if (!threadEnded_.wait_for(lock, kThreadEndLimit, [this] { return threadDone_; })) {
        lock.unlock();
        LeaveThreadBehind("the sound device stopped answering");
        platform::LogLine(0, "Zorvex2: the sound device stopped answering; its capture is left behind\n");
        return false;
    }
    lock.unlock();
    thread_.join();
    pcm_ = nullptr;  // closed by the thread
    notify_ = nullptr;
    return true;
}

std::chrono::steady_clock::duration CWaveInDevice::FramesToTime(int64_t frames) const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(frames) / std::max<uint32_t>(1, format_.nSamplesPerSec)));
}

int64_t CWaveInDevice::TimeToFrames(std::chrono::steady_clock::duration time) const {
    return int64_t(std::chrono::duration<double>(time).count() * format_.nSamplesPerSec);
}

void CWaveInDevice::Deliver(const uint8_t* data, size_t bytes) {
    // Checked and handed over under the lock the stop gives the thread up under: no block
    // reaches the receiver once the stop has returned.
    std::lock_guard delivering(deliverMutex_);
    if (bytes == 0) return;
    const int64_t framesBefore = framesDelivered_;
    // Counted also when nobody takes the block (a thread the stop left behind): the reads up
    // to the stop end by this count, and a thread that comes unstuck ends by it.
    framesDelivered_ += int64_t(bytes / format_.nBlockAlign);
    if (!notify_ || abandoned_) return;
    auto block = std::make_unique<CWaveBlock>();
    block->data.assign(data, data + bytes);
    block->count = int64_t(bytes) / (format_.wBitsPerSample / 8);
    block->framesBefore = framesBefore;
    // The first block carries the moment its first sample frame was taken, as the first read
    // placed it beside the count of frames ready, or earlier when more has been read since than
    // that moment leaves room for: a thread held before the receiver reads its own clock then
    // places the sound no later.
    if (block->framesBefore == 0)
        block->firstFrameTaken =
            std::min(firstFrameTaken_, std::chrono::steady_clock::now() - FramesToTime(framesDelivered_));
    notify_->OnWaveBlock(std::move(block));
}

// Placed by what is ready to read, not by the device's delay: a sound server counts in the
// delay the playback a sink still holds queued when the device is its monitor, sound not yet
// taken. A server hands over in fragments, so the first frame may be placed a fragment late;
// the frames read at the stop are counted from the same place, so the sound is not lengthened.
// What a server hands over beyond the time since the start (a sink's monitor gives some of
// what its sink took before) is not this recording's.
void CWaveInDevice::PlaceFirstFrame() {
    const int64_t ready = std::max<long>(0, calls_.avail(pcm_));
    const auto first = std::chrono::steady_clock::now() - FramesToTime(FramesRead() + ready);
    framesBeforeStart_ = std::max<int64_t>(0, TimeToFrames(startAt_ - first));
    firstFrameTaken_ = first + FramesToTime(framesBeforeStart_);
    firstFramePlaced_ = true;
}

int64_t CWaveInDevice::FramesDueBy(std::chrono::steady_clock::time_point time) const {
    return TimeToFrames(time - firstFrameTaken_) - FramesRead() + framesBeforeStart_;
}

void CWaveInDevice::Take(long frames, std::optional<std::chrono::steady_clock::time_point> until) {
    const size_t frameBytes = format_.nBlockAlign;
    uint8_t* const fresh = block_.data() + filled_;
    filled_ += size_t(frames) * frameBytes;
    if (!firstFramePlaced_ && frames > 0) PlaceFirstFrame();
    const long early = long(std::min<int64_t>(framesBeforeStart_, frames));
    if (early > 0) {
        std::memmove(fresh, fresh + size_t(early) * frameBytes, size_t(frames - early) * frameBytes);
        filled_ -= size_t(early) * frameBytes;
        framesBeforeStart_ -= early;
        frames -= early;
    }
    if (until) filled_ -= size_t(std::clamp<int64_t>(-FramesDueBy(*until), 0, frames)) * frameBytes;
    if (filled_ < block_.size()) return;
    Deliver(block_.data(), filled_);
    filled_ = 0;
}

bool CWaveInDevice::Recover(int error) {
    const bool lost = ++failuresInARow_ > kMostFailuresInARow;
    const int recovered = lost ? error : snd_pcm_recover(pcm_, error, 1);
    if (recovered < 0 || snd_pcm_start(pcm_) < 0) {
        failure_ = lost ? std::string("the sound device keeps failing (") + snd_strerror(error) + ")"
                        : std::string("the sound device failed (") + snd_strerror(error) + ")";
        platform::LogLine(0, "Zorvex2: %s; sound capture ends for this recording\n", failure_.c_str());
        return false;
    }
    // A device that fails again at once is not asked again in a tight loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(kRecoverPauseMs));
    return true;
}

void CWaveInDevice::Run() {
    block_.assign(size_t(periodFrames_) * format_.nBlockAlign, 0);
    filled_ = 0;
    firstFramePlaced_ = false;
    framesBeforeStart_ = 0;
    // A lost device delivers what was read, and nothing more is asked of it.
    if (CaptureUntilStop()) ReadUpToTheStop();
    Deliver(block_.data(), filled_);
}

bool CWaveInDevice::CaptureUntilStop() {
    while (!stop_) {
        const int waited = calls_.wait(pcm_, kWaitMs);
        if (waited == 0) continue;  // nothing yet
        long read = -EAGAIN;
        if (waited > 0) {
            read = calls_.read(pcm_, block_.data() + filled_, periodFrames_ - filled_ / format_.nBlockAlign);
            // Ready yet nothing to read: not an error, unless it goes on.
            if (read == -EAGAIN && ++failuresInARow_ <= kMostFailuresInARow) continue;
        }
        if (waited < 0 || read < 0) {
            if (Recover(waited < 0 ? waited : int(read))) continue;
            return false;
        }
        failuresInARow_ = 0;
        // A read the stop came before keeps only what was taken by then.
        Take(read, stop_ ? std::optional(stopAt_) : std::nullopt);
    }
    return true;
}

// What was taken before the stop's moment may still be on its way from a sound server, which
// hands over in fragments; what comes after it is not this recording's. Neither the device's
// delay nor what is ready to read tells the one from the other (a silent sink's monitor starts
// its stream a second or two late, and then reports its queued playback as delay): the count
// of frames due by the stop's moment since the first one does.
void CWaveInDevice::ReadUpToTheStop() {
    for (int waits = 0; waits < kStopWaits;) {
        // Until the first read places the stream, its frames may still be due.
        const int64_t due = firstFramePlaced_ ? FramesDueBy(stopAt_) : periodFrames_;
        if (due <= 0) return;
        const snd_pcm_uframes_t wanted = std::min<snd_pcm_uframes_t>(
            periodFrames_ - filled_ / format_.nBlockAlign, snd_pcm_uframes_t(due));
        // What is there is read at once, though less than a period: the last frames due are.
        const long read = calls_.read(pcm_, block_.data() + filled_, wanted);
        if (read == -EAGAIN) {
            ++waits;
            calls_.wait(pcm_, kWaitMs);
            continue;
        }
        if (read <= 0) return;
        // The stream's first read may come after the stop: what it holds taken after it goes.
        Take(read, stopAt_);
    }
}
