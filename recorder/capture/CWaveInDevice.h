#pragma once
// Sound input on ALSA: a capture thread that reads blocks of the buffer size (one ALSA period
// each, eight periods in ALSA's buffer) and hands every block that holds sound to the
// notification object, on the capture thread. Device −1 is ALSA's "default"; device n is the
// n-th capture device that snd_device_name_hint lists.
//
// Capturing runs from the start to the stop without a break: a recording's pauses are cut out
// of the sound by the engine, so the sound keeps counting the time through them.
//
// Start, Stop and Close: the owner's thread (the user-interface thread). Every ALSA call of a
// capture, from the open to the close, runs on the capture thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "recorder/avi/AviFormat.h"

struct _snd_pcm;

// One captured block: its bytes and its count of sample values (bytes / (bits / 8)); the
// sample frames captured before it since capturing started; for the first block after the
// start, when its first sample frame was taken (unset for the others); and the capture
// clock's time of its first sample frame (set by the receiver).
struct CWaveBlock {
    std::vector<uint8_t> data;
    int64_t count = 0;
    int64_t framesBefore = 0;
    std::chrono::steady_clock::time_point firstFrameTaken{};
    uint32_t startMs = 0;
};

// A capture device as ALSA lists it: its name and its description (may be empty).
struct CaptureDeviceInfo {
    std::string name;
    std::string description;
};

// The device calls the capture thread waits and reads with, ALSA's own unless a test plays a
// failing device or a sound server through them: a wait for a period's frames that keeps to
// its time-out (1 ready, 0 not yet, or an error as snd_pcm_wait gives it), snd_pcm_readi, and
// snd_pcm_avail.
struct PcmWaitRead {
    std::function<int(_snd_pcm*, int timeoutMs)> wait;
    std::function<long(_snd_pcm*, void* buffer, unsigned long frames)> read;
    std::function<long(_snd_pcm*)> avail = {};
};

class CWaveNotifyObj {
public:
    virtual ~CWaveNotifyObj() = default;
    // A block was captured. The capture thread; the block is the receiver's.
    virtual void OnWaveBlock(std::unique_ptr<CWaveBlock> block) = 0;
};

class CWaveInDevice {
public:
    CWaveInDevice() = default;
    ~CWaveInDevice() { Close(); }
    CWaveInDevice(const CWaveInDevice&) = delete;
    CWaveInDevice& operator=(const CWaveInDevice&) = delete;

    // Opens the device in `format` and starts capturing. False on any failure (the device
    // is then closed, and failure() says why). The open runs on the capture thread; a device
    // that has not opened and started within two seconds (its library waits for a frozen
    // sound server) is given up as a stuck stop gives it up: false, and leftBehind() says why.
    bool Start(int deviceId, const avi::WaveFormatEx& format, uint32_t bufferBytes, CWaveNotifyObj* notify);
    // Ends capturing: the sample frames taken up to `at` (by default, now) are delivered, the
    // last block partial (waiting at most a second for those a sound server still hands over),
    // then the thread closes the device and ends. No block arrives after this returns. False
    // when the thread did not end within five seconds (stuck in the device's library, in a
    // read or in the close): it is left running with the device and this object, which the
    // owner must then neither reuse nor destroy.
    bool Stop(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
    void Close() { Stop(); }
    bool isOpen() const { return pcm_ != nullptr; }
    // Why capturing did not start (a false Start) or ended before the stop (the device failed
    // and could not be recovered); empty when neither. Read after Stop; set anew by Start.
    const std::string& failure() const { return failure_; }
    // The wait and read calls of the next Start (ALSA's when not set).
    void SetWaitRead(PcmWaitRead calls) { calls_ = std::move(calls); }
    // A failure found by the owner (a device given up at the stop), read through failure().
    void NoteFailure(std::string reason) { failure_ = std::move(reason); }
    // Why the capture thread was left running with this object (a start or a stop that it did
    // not answer in time); empty when it was not. The object is then never to be reused or
    // destroyed.
    const std::string& leftBehind() const { return leftBehind_; }
    // Whether no capture thread runs in this object: none started, or it ended (also one left
    // behind, once it came unstuck and handed over nothing more). Any thread.
    bool captureThreadEnded() const;

    // ALSA's name of device `deviceId`; empty when there is no such device.
    static std::string DeviceName(int deviceId);
    // The capture devices in the order of their numbers (device n is entry n). Any thread.
    static std::vector<CaptureDeviceInfo> CaptureDevices();

private:
    // The capture thread: names, opens, sets up and starts the device; false (refused) when
    // it cannot.
    bool Open(int deviceId, const avi::WaveFormatEx& format, uint32_t bufferBytes);
    // The thread did not answer in time: it keeps the device and this object, and hands over
    // nothing more.
    void LeaveThreadBehind(std::string reason);
    void Run();
    // Reads and delivers until the stop; false when the device was lost.
    bool CaptureUntilStop();
    // After the stop: reads the sample frames taken before it, none after it.
    void ReadUpToTheStop();
    // `frames` more sample frames were read into the block being filled, those taken before
    // the start or after `until` left out; the block goes out when full.
    void Take(long frames, std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    int64_t FramesRead() const { return framesDelivered_ + int64_t(filled_ / format_.nBlockAlign); }
    // The first read places the first sample frame: the newest frame ready to read was taken
    // about now.
    void PlaceFirstFrame();
    // The sample frames still to read that were taken by `time` (the start's left out).
    int64_t FramesDueBy(std::chrono::steady_clock::time_point time) const;
    // A start that failed: the reason noted and logged, the device closed; false.
    bool Refuse(std::string reason);
    void Deliver(const uint8_t* data, size_t bytes);
    // How long `frames` sample frames last, and how many last `time`, in the device's format.
    std::chrono::steady_clock::duration FramesToTime(int64_t frames) const;
    int64_t TimeToFrames(std::chrono::steady_clock::duration time) const;
    // After a failed wait or read: recovers the device and starts it again; false (with the
    // failure noted and logged) when it cannot, or when it keeps failing.
    bool Recover(int error);

    _snd_pcm* pcm_ = nullptr;
    avi::WaveFormatEx format_;
    int64_t framesDelivered_ = 0;  // the capture thread's, since capturing started
    // The capture thread's: when the first sample frame kept was taken, as the first read tells.
    std::chrono::steady_clock::time_point firstFrameTaken_;
    bool firstFramePlaced_ = false;
    int64_t framesBeforeStart_ = 0;  // the capture thread's: to read yet, taken before the start
    std::vector<uint8_t> block_;  // the capture thread's: the block being filled
    size_t filled_ = 0;           // its bytes read so far
    // When Stop was called: set before stop_, read by the capture thread once it sees stop_.
    std::chrono::steady_clock::time_point stopAt_;
    std::chrono::steady_clock::time_point startAt_;  // when Start started the device
    uint32_t periodFrames_ = 0;
    CWaveNotifyObj* notify_ = nullptr;
    PcmWaitRead calls_;
    int failuresInARow_ = 0;  // the capture thread's: failed waits and reads since the last read
    std::string failure_;     // the capture thread's until it ends
    std::atomic<bool> stop_{false};
    // Held while a block is handed to the receiver; the stop sets abandoned_ under it.
    std::mutex deliverMutex_;
    bool abandoned_ = false;  // under deliverMutex_: the stop left the thread behind
    std::thread thread_;
    // The thread's end, which the stop waits for with a time-out.
    mutable std::mutex endMutex_;
    std::condition_variable threadEnded_;
    bool threadDone_ = true;   // under endMutex_: no thread runs (none started, or it ended)
    bool opening_ = false;     // under endMutex_: the thread has not finished opening yet
    bool opened_ = false;      // under endMutex_: it opened and started the device
    std::string leftBehind_;   // the owner's
};
