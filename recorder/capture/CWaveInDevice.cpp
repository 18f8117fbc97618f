#include "recorder/capture/CWaveInDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/DiagnosticLog.h"

namespace {

constexpr unsigned kPeriods = 8;
constexpr int kWaitMs = 50;
constexpr int kStopWaits = 20;  // at most a second for the device's last frames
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
    platform::LogLine(0, "Zorvex2: %s; recording without sound\n", failure_.c_str());
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return false;
}

bool CWaveInDevice::Start(int deviceId, const avi::WaveFormatEx& format, uint32_t bufferBytes,
                          CWaveNotifyObj* notify) {
    Stop();
    failure_.clear();
    const std::string name = DeviceName(deviceId);
    if (name.empty()) return Refuse("there is no sound input device number " + std::to_string(deviceId));
    if (format.nBlockAlign == 0) return Refuse("the sound format is not set");
    const std::string device = "the sound device \"" + name + "\"";
    const int opened = snd_pcm_open(&pcm_, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (opened < 0) {
        pcm_ = nullptr;
        return Refuse(device + " cannot be opened (" + snd_strerror(opened) + ")");
    }
    format_ = format;
    periodFrames_ = std::max<uint32_t>(1, bufferBytes / format.nBlockAlign);
    if (!SetHardwareParameters(pcm_, format, periodFrames_) || snd_pcm_prepare(pcm_) < 0)
        return Refuse(device + " refuses the format (" + std::to_string(format.nChannels) + " channels, " +
                      std::to_string(format.nSamplesPerSec) + " samples a second, " +
                      std::to_string(format.wBitsPerSample) + " bits)");
    // Started here, before the capture thread reads: a device that does not start is known
    // to the caller, as one that does not open.
    const int started = snd_pcm_start(pcm_);
    if (started < 0) return Refuse(device + " does not start (" + std::string(snd_strerror(started)) + ")");
    notify_ = notify;
    if (!calls_.wait) calls_.wait = [](snd_pcm_t* pcm, int timeoutMs) { return snd_pcm_wait(pcm, timeoutMs); };
    if (!calls_.read)
        calls_.read = [](snd_pcm_t* pcm, void* buffer, unsigned long frames) {
            return long(snd_pcm_readi(pcm, buffer, frames));
        };
    failuresInARow_ = 0;
    framesDelivered_ = 0;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CWaveInDevice::Stop() {
    if (!pcm_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    notify_ = nullptr;
}

std::chrono::steady_clock::duration CWaveInDevice::FramesToTime(int64_t frames) const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(double(frames) / std::max<uint32_t>(1, format_.nSamplesPerSec)));
}

int64_t CWaveInDevice::TimeToFrames(std::chrono::steady_clock::duration time) const {
    return int64_t(std::chrono::duration<double>(time).count() * format_.nSamplesPerSec);
}

void CWaveInDevice::Deliver(const uint8_t* data, size_t bytes) {
    if (bytes == 0 || !notify_) return;
    auto block = std::make_unique<CWaveBlock>();
    block->data.assign(data, data + bytes);
    block->count = int64_t(bytes) / (format_.wBitsPerSample / 8);
    block->framesBefore = framesDelivered_;
    framesDelivered_ += int64_t(bytes / format_.nBlockAlign);
    // Only the first block after the start is placed by what the device holds beyond it: what
    // is ready to read, not its delay, since a sound server counts in the delay the playback a
    // sink still holds queued when the device is its monitor: sound not yet taken.
    if (block->framesBefore == 0) {
        block->framesPending = std::max<snd_pcm_sframes_t>(0, snd_pcm_avail(pcm_));
        firstFrameTaken_ = std::chrono::steady_clock::now() - FramesToTime(framesDelivered_ + block->framesPending);
    }
    notify_->OnWaveBlock(std::move(block));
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
    std::vector<uint8_t> buffer(size_t(periodFrames_) * format_.nBlockAlign);
    size_t filled = 0;  // bytes of the period read so far
    auto take = [&](long frames) {
        failuresInARow_ = 0;
        filled += size_t(frames) * format_.nBlockAlign;
        if (filled < buffer.size()) return;
        Deliver(buffer.data(), filled);
        filled = 0;
    };
    bool capturing = true;
    while (!stop_) {
        const int waited = calls_.wait(pcm_, kWaitMs);
        if (waited == 0) continue;  // nothing yet
        long read = -EAGAIN;
        if (waited > 0) {
            const snd_pcm_uframes_t wanted = periodFrames_ - filled / format_.nBlockAlign;
            read = calls_.read(pcm_, buffer.data() + filled, wanted);
            // Ready yet nothing to read: not an error, unless it goes on.
            if (read == -EAGAIN && ++failuresInARow_ <= kMostFailuresInARow) continue;
        }
        if (waited < 0 || read < 0) {
            if (Recover(waited < 0 ? waited : int(read))) continue;
            capturing = false;  // lost: what was read is delivered, nothing more is asked
            break;
        }
        take(read);
    }
    // The stop: what the device had taken by now is read too, the last block partial. That is
    // its delay, but never less than what is ready to read, which a sound server's delay can
    // fall short of (a sink's monitor gives 0 at times while whole periods wait), nor than the
    // time since the first sample frame: a server hands over in fragments, and what it took
    // before the stop may still be on its way.
    if (capturing) {
        snd_pcm_sframes_t delay = 0;
        snd_pcm_delay(pcm_, &delay);
        const int64_t read = framesDelivered_ + int64_t(filled / format_.nBlockAlign);
        // The first block tells when the first sample frame was taken; none came before it.
        const int64_t due =
            framesDelivered_ > 0 ? TimeToFrames(std::chrono::steady_clock::now() - firstFrameTaken_) - read : 0;
        delay = std::max<snd_pcm_sframes_t>({delay, snd_pcm_avail(pcm_), snd_pcm_sframes_t(due)});
        for (int waits = 0; delay > 0 && waits < kStopWaits;) {
            const snd_pcm_uframes_t wanted =
                std::min<snd_pcm_uframes_t>(periodFrames_ - filled / format_.nBlockAlign, snd_pcm_uframes_t(delay));
            const long read = calls_.wait(pcm_, kWaitMs) > 0 ? calls_.read(pcm_, buffer.data() + filled, wanted) : -EAGAIN;
            if (read == -EAGAIN) {
                ++waits;
                continue;
            }
            if (read <= 0) break;
            delay -= read;
            take(read);
        }
    }
    Deliver(buffer.data(), filled);
}
