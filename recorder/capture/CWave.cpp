#include "recorder/capture/CWave.h"

#include <vector>

bool CWave::SetFormat(int deviceId, int channels, int samplesPerSecond, int bitsPerSample) {
    const bool rateOk = samplesPerSecond == 8000 || samplesPerSecond == 11025 || samplesPerSecond == 22050 ||
                        samplesPerSecond == 44100;
    if (!rateOk || (bitsPerSample != 8 && bitsPerSample != 16) || channels < 1 || channels > 2) return false;
    deviceId_ = deviceId;
    format_ = avi::PcmFormat(uint16_t(channels), uint32_t(samplesPerSecond), uint16_t(bitsPerSample));
    return true;
}

namespace {

// Devices given up at a stop, kept for the program's life and never destroyed (not even at
// its exit, when their stuck threads may still run in them).
std::vector<std::unique_ptr<CWaveInDevice>>& AbandonedDevices() {
    static auto* devices = new std::vector<std::unique_ptr<CWaveInDevice>>;
    return *devices;
}

}  // namespace

bool CWave::StartInput(uint32_t bufferBytes, CWaveNotifyObj* notify) {
    if (!device_) device_ = std::make_unique<CWaveInDevice>();
    if (device_->Start(deviceId_, format_, bufferBytes, notify)) return true;
    if (!device_->leftBehind().empty()) GiveUpDevice();
    return false;
}

void CWave::Stop(std::chrono::steady_clock::time_point at) {
    if (!device_ || device_->Stop(at)) return;
    GiveUpDevice();
}

void CWave::GiveUpDevice() {
    // The device's thread is stuck and keeps its object: that object is given up for good (a
    // thread and a device for the program's life, rather than a start or a stop that never
    // ends), and the next recording gets a fresh one, which says why.
    std::string reason = device_->leftBehind();
    AbandonedDevices().push_back(std::move(device_));
    device_ = std::make_unique<CWaveInDevice>();
    device_->NoteFailure(std::move(reason));
}

void CWave::SetWaitRead(PcmWaitRead calls) {
    if (!device_) device_ = std::make_unique<CWaveInDevice>();
    device_->SetWaitRead(std::move(calls));
}
