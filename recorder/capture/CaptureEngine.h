#pragma once
// The recorder's capture engine: records the settings' area of the screen, with the cursor,
// click marks and sound, into an AVI file. A timer thread captures frames into a ring of
// slots; the user-interface thread compresses and writes them, writes the sound blocks the
// sound thread captured (with the click sounds mixed in), and starts and stops recordings.
//
// The engine is a message target: the timer thread posts it WM_TIMER (a frame is ready or
// was dropped) and WM_HOTKEY 1 (stop, too many drops); the sound thread and the click hook
// put blocks and clicks into the engine's own queues and post a message only to wake the
// user-interface thread. Every public operation is for the user-interface thread unless it
// says otherwise. The record state is the engine's; the main dialog shows it.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Guarded.h"
#include "platform/ui/MessageTarget.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/capture/CWave.h"
#include "recorder/capture/CaptureClock.h"
#include "recorder/capture/CaptureFormat.h"
#include "recorder/capture/CaptureState.h"
#include "recorder/capture/CaptureTimer.h"
#include "recorder/capture/ClickSound.h"
#include "recorder/capture/RecorderHost.h"

class AVIOutputFile;
class AVIOutputFileStream;
class DesktopScreen;
class NotesFollower;
class SampleFileIO;
class ScreenMarkWindow;
class VideoCompressor;

class CaptureEngine : public MessageTarget, private CWaveNotifyObj {
public:
    // `clickFolder` holds the click-sound files; `clock` (the real one when null) times ticks.
    CaptureEngine(RecorderSettings& settings, RecorderHost& host, std::string clickFolder,
                  CaptureClock* clock = nullptr);
    ~CaptureEngine() override;

    // Starts a recording in state 1 (recording) or 2 (paused); 1 when it runs, 0 after a
    // failure, which has been stopped and shown.
    int StartRecording(int startState);
    // Ends the recording, finalises the file and reports the result.
    void StopRecording();
    // One frame while paused.
    void RecordSingleFrame();
    // The Pause command while recording (true) or paused (false): sound input stops while
    // paused and starts again on resuming; frames are taken only while recording.
    void SetPaused(bool paused);
    // The sound format for the next recording from the settings; false when refused.
    bool PrepareSoundFormat();

    int recordState() const { return recordState_.load(); }
    int64_t framesWritten() const { return state_.framesWritten.load(); }
    int64_t framesDropped() const { return state_.framesDropped.load(); }
    int64_t audioSamplesWritten() const { return audioSamplesWritten_; }
    const std::string& outputFileName() const { return outputName_; }
    CWave& wave() { return wave_; }
    void setNotesFollower(NotesFollower* notes) { notes_ = notes; }

    // Any thread: a click from the mouse hook (a mouse-message code).
    void QueueMouseClick(unsigned mouseCode);
    // Clicks queued and not yet taken. Any thread.
    size_t pendingClicks();

    LResult onMessage(Message& message) override;

    // Message handlers, also for tests that drive the engine without the event loop.
    void OnTimer(uintptr_t wParam);
    void OnMouseClick();
    void OnSingleShot();
    // Writes one captured sound block (click sounds mixed in) to the audio stream.
    void WriteAudioBlock(std::unique_ptr<CWaveBlock> block);

private:
    struct Recording;

    void OnWaveBlock(std::unique_ptr<CWaveBlock> block) override;  // the sound thread
    bool RefuseStart(const CaptureFormat& format);
    bool OpenCompressor(uint32_t& fourcc);
    bool CreateOutput();
    void SetUpStreams(uint32_t fourcc);
    void StartTimerAndSound(int startState);
    void StopCaptureAndSound();
    void FinishFile();
    void ReportResult(bool finalized, const std::string& finalizeError);
    void StopWithMessage(const HostText& text);

    void OnCaptureTimer();                      // the timer thread
    void CaptureFrame(bool onInterfaceThread);  // either thread, under captureMutex_
    void MoveAndBlink(int dx, int dy, bool blink, bool paused, bool& blinkShown);
    void ReadArea(FrameSlot& slot, const RectLTRB& area);
    void DrawCursorAndMarks(FrameSlot& slot, const RectLTRB& area, bool onInterfaceThread);
    void WriteVideoFrame(int kind);
    void WriteSilence(uint32_t frames);  // sample frames of silence into the audio stream
    void DrainSoundBlocks();
    // A mouse click as the hook gave it, with the capture clock's time when it came.
    struct QueuedClick {
        unsigned code;
        uint32_t ms;
    };
    std::deque<QueuedClick> TakeClicks(size_t most);
    void WriteLeadingSilence(const CWaveBlock& first);

    RecorderSettings& settings_;
    RecorderHost& host_;
    std::string clickFolder_;
    std::unique_ptr<CaptureClock> ownClock_;
    CaptureClock& clock_;
    CaptureTimer timer_;
    std::atomic<int> recordState_{0};
    CaptureState state_;
    CaptureFormat captureFormat_;
    RectLTRB virtualScreen_;
    int prevCursorX_ = 0, prevCursorY_ = 0;  // the capturing thread's, under captureMutex_
    std::mutex captureMutex_;                // one CaptureFrame at a time
    std::unique_ptr<DesktopScreen> screen_;  // used under captureMutex_ once recording
    std::unique_ptr<ScreenMarkWindow> frameWindow_, blinkWindow_;
    NotesFollower* notes_ = nullptr;

    std::unique_ptr<Recording> recording_;  // the file, its streams and the compressor
    std::unique_ptr<AVIOutputFile> aviFile_;  // lives until the next recording replaces it
    std::string outputName_;
    int64_t audioSamplesWritten_ = 0;
    // While set, the first sound block is placed on the frames' timeline: the video's first
    // frame shows the screen at this capture-clock time (a start that was not paused).
    std::optional<uint32_t> soundAnchorMs_;
    uint32_t soundStartMs_ = 0;  // the sound thread's: its first sample frame since (re)starting
    ClickSounds clicks_;
    CWave wave_;
    bool stopping_ = false;

    Guarded<std::deque<QueuedClick>> clickQueue_;
    Guarded<std::deque<std::unique_ptr<CWaveBlock>>> soundQueue_;
};
