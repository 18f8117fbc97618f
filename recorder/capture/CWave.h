#pragma once
// The sound of a recording: its format, the chosen input device and the device object.
// The user-interface thread.
#include <chrono>
#include <memory>

#include "recorder/avi/AviFormat.h"
#include "recorder/capture/CWaveInDevice.h"

class CWave {
public:
    // Only 8000, 11025, 22050 or 44100 samples a second and 8 or 16 bits; anything else gives
    // false and keeps the format.
    bool SetFormat(int deviceId, int channels, int samplesPerSecond, int bitsPerSample);
    const avi::WaveFormatEx& format() const { return format_; }
    int deviceId() const { return deviceId_; }

    // Starts input on the device (created on first use); false when it did not start. A
    // device that did not open within its limit is given up as at a stop.
    bool StartInput(uint32_t bufferBytes, CWaveNotifyObj* notify);
    // Stops input, keeping the sound taken up to `at`: no block arrives after this returns. A
    // device whose capture does not end within a few seconds is given up (its failure says so)
    // and the next input starts on a fresh one.
    void Stop(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
    CWaveInDevice* device() { return device_.get(); }
    // The device's wait and read calls (a test's failing device); the device is made here
    // when there is none yet.
    void SetWaitRead(PcmWaitRead calls);

private:
    // The device's thread did not answer: the device is kept for good, a fresh one takes its
    // place and its failure says why.
    void GiveUpDevice();

    avi::WaveFormatEx format_ = avi::PcmFormat(1, 11025, 8);
    int deviceId_ = -1;
    std::unique_ptr<CWaveInDevice> device_;
};
