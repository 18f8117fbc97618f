#pragma once
// The recorder's capture engine: records the settings' area of the screen, with the cursor,
// click marks and sound, into an AVI file. A timer thread captures frames into a ring of
// slots; the engine's writer thread compresses and writes them in the order they were taken,
// with an empty chunk for every dropped frame, and writes the sound blocks the sound thread
// captured (with the click sounds mixed in). At the stop it writes what the ring still holds
// and finishes the file. The user-interface thread starts and stops recordings and otherwise
// only posts and reads state, so it answers at once whatever the compressor costs.
//
// The engine is a message target: the timer thread posts it WM_HOTKEY 1 (stop, too many
// drops), the writer a message when writing failed and one when it finished the file; the
// sound thread and the click hook put blocks and clicks into the engine's own queues. Every public operation is for the
// user-interface thread unless it says otherwise. The record state is the engine's; the main
// dialog shows it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Guarded.h"
#include "platform/ui/MessageTarget.h"
#include "recorder/settings/RecorderSettings.h"
#include "recorder/capture/CWave.h"
#include "recorder/capture/CaptureClock.h"
#include "recorder/capture/CaptureFormat.h"
#include "recorder/capture/CaptureState.h"
#include "recorder/capture/CaptureTimer.h"
#include "recorder/capture/ClickSound.h"
#include "recorder/capture/PauseCuts.h"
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
    // failure, which has been stopped and shown. With sound as the settings say, unless
    // `sound` is false (the take then records none).
    int StartRecording(int startState, bool sound = true);
    // Ends the recording: every frame taken before it goes into the file (the stop waits for
    // the writer to compress what the ring holds), then the sound, then the file is finalised
    // and the result reported. Also ends a stop in the background: waits for its file.
    void StopRecording();
    // The stop without the wait: the capture and the sound end now, the writer finishes the
    // file on its own thread, and the rest of the stop (the idle state, the result) follows
    // once the file is whole. Meanwhile `finishing()` holds and no recording starts.
    void StopRecordingInBackground();
    bool finishing() const { return finishing_; }
    // The writer leaves out the frames it has not written yet and finishes the file with what
    // it holds: for an end of the program that cannot wait any longer.
    void CutFinishingShort();
    // Tests hold the writer before it finishes a file while a file lies at `path` (at most a
    // minute), so a stop takes as long as they need.
    void HoldFinishingWhileFileExists(std::string path) { finishHoldPath_ = std::move(path); }
    // One frame while paused.
    void RecordSingleFrame();
    // The Pause command while recording (true) or paused (false): frames are taken only
    // while recording, and the sound of the ticks left out is cut out with them.
    void SetPaused(bool paused);
    // The sound format for the next recording from the settings; false when refused.
    bool PrepareSoundFormat();

    int recordState() const { return recordState_.load(); }
    // The capture loop's counts: frames handed to the writer (drops twice), −10 after a stop
    // forced by dropped frames; and the frames dropped.
    int64_t framesWritten() const { return state_.framesWritten.load(); }
    int64_t framesDropped() const { return state_.framesDropped.load(); }
    // The frames the capture took (with a picture) for the writer.
    int64_t framesTaken() const { return state_.framesTaken.load(); }
    // What the file holds: video chunks with a picture and empty ones (dropped frames); the
    // result line gives these two.
    int64_t picturesWritten() const { return state_.picturesWritten.load(); }
    int64_t emptyChunksWritten() const { return state_.emptyWritten.load(); }
    int64_t audioSamplesWritten() const { return audioSamplesWritten_.load(); }
    // Why the last recording's sound capture did not start or ended before the stop; empty
    // when it ran from the start to the stop (or was not asked for).
    const std::string& soundFailure() const { return soundFailure_; }
    // The sentence on sound that was asked for and not (all) recorded; empty when none. During
    // a take it tells a sound that did not start; after the stop, also one that ended early.
    std::string SoundNote() const;
    const std::string& outputFileName() const { return outputName_; }
    // The last take was stopped by the engine itself (a write that failed, its file removed,
    // too many frames dropped), not by a stop asked for.
    bool stoppedOnItsOwn() const { return stoppedOnItsOwn_; }
    // The take's file lies under its name (false while an earlier file keeps the name until
    // the take has its first frame). Any thread.
    bool takeInPlace() const { return takePlaced_.load(); }
    CWave& wave() { return wave_; }
    void setNotesFollower(NotesFollower* notes) { notes_ = notes; }

    // Any thread: a click from the mouse hook (a mouse-message code).
    void QueueMouseClick(unsigned mouseCode);
    // Clicks queued and not yet taken by the user-interface thread or a single frame. Any
    // thread.
    size_t pendingClicks();

    LResult onMessage(Message& message) override;

    // Message handlers, also for tests that drive the engine without the event loop.
    void OnMouseClick();
    void OnSingleShot();

private:
    struct Recording;
    // A mouse click as the hook gave it, with the capture clock's time when it came (its low 32
    // bits, as a sound block's time: the two are compared wrap-safe).
    struct QueuedClick {
        unsigned code;
        uint32_t ms;
    };

    void OnWaveBlock(std::unique_ptr<CWaveBlock> block) override;  // the sound thread
    // Connects to the screen; false (and the reason shown) when it cannot be read.
    bool OpenScreen();
    bool RefuseStart(const CaptureFormat& format);
    bool OpenCompressor(uint32_t& fourcc);
    bool CreateOutput();
    // The take has its first frame: its file takes the place of the earlier file of its name
    // (stored first). The writer thread.
    void PlaceTheTake();
    // Whether the take's file lost its name (it, or its folder, was removed): the writer fails
    // with the reason. The writer thread.
    bool TakeFileRemoved();
    void SetUpStreams(uint32_t fourcc);
    void StartTimerAndSound(int startState);
    // The first half of a stop: the capture and the sound end and the writer is told to finish
    // the file (`notify`: it posts kWmWriterFinished once it did).
    void StopCaptureAndSound(bool notify);
    // The second half, once the writer has ended: the idle state and the result.
    void CompleteStop();
    // Why the take that just ended is not whole in its file; nothing when it is.
    std::optional<HostText> StopProblem(const std::optional<HostText>& writeFailure) const;
    // `writeFailureTold`: the stop shows a write's failure, which says why the file is not whole.
    void ReportResult(bool finalized, const std::string& finalizeError, bool writeFailureTold);
    void StopWithMessage(const HostText& text);

    void OnCaptureTimer();                      // the timer thread
    // Ticks missed since the last one (a stall) are dropped frames; `lateMs` becomes the
    // lateness behind the tick now due. The timer thread, holding captureMutex_.
    void DropMissedTicks(int64_t& lateMs);
    // The ticks due `elapsedMs` after the start and not taken yet are taken now: dropped
    // frames while `recording`, else ticks of a pause. Holding captureMutex_, with no tick
    // running or under the same lock.
    void TakeTicksDueBy(int64_t elapsedMs, bool recording);
    // Milliseconds since the take's start on the capture clock. Any thread.
    int64_t ElapsedMs();
    void ForceStopForDrops();                   // the timer thread
    void CaptureFrameHeld(bool onInterfaceThread);  // either thread, holding captureMutex_
    void MoveAndBlink(int dx, int dy, bool blink, bool paused, bool& blinkShown);
    void ReadArea(FrameSlot& slot, const RectLTRB& area);
    void DrawCursorAndMarks(FrameSlot& slot, const RectLTRB& area, bool onInterfaceThread);
    void WakeWriter();  // any thread

    // The writer thread, for the recording numbered `take`.
    void RunWriter(uint64_t take);
    // After a failure nothing more is written: the writer waits for the stop to finish the file.
    void WaitForFinish();
    void HoldBeforeFinishing();
    // The reserve goes (so a full disk has room for the index), the file is finalised and
    // closed. The writer thread; the user-interface thread when the start failed before the
    // writer ran.
    void FinishFile();
    // The reserve goes, making its room free. The writer thread, or the user-interface thread
    // before the writer ran.
    void DropReserve();
    // Writes the next frame of the ring, after the empty chunks of the drops before it; false
    // when the next slot is not filled.
    bool WriteNextFrame();
    bool WritePicture(const FrameSlot& slot);  // compressed when there is a compressor
    void WriteEmptyChunks(int64_t count);
    // The drops after the last frame at the stop: empty chunks, but for the last one, which
    // shows the last frame again, so the take ends on a picture and keeps its length.
    void WriteTrailingDrops(int64_t count);
    void WriteQueuedSound();
    // Mixes the click sounds into the next block and makes it the held one.
    void TakeSoundBlock(std::unique_ptr<CWaveBlock> block);
    // Writes the held block from heldFrame_ on, less what pauses and the stop cut out; false
    // when the rest waits for the pause to end, for the clock to reach it, or for the end of a
    // take whose writing failed.
    bool WriteHeldSound();
    // The sample frames taken by `elapsedMs` after the start, the first one at soundOriginMs_.
    int64_t SoundFramesDueBy(int64_t elapsedMs, double framesPerMs) const;
    // Sample frames of `block` from `offset` on; false when writing them failed.
    bool WriteSound(const CWaveBlock& block, int64_t offset, int64_t frames);
    void WriteSilence(int64_t frames);  // sample frames of silence into the audio stream
    // After writing failed: the sound still held and queued, up to the picture's end.
    void WriteSoundToThePicture();
    // The sound stream's counts from the sample frames the file holds.
    void CountTheSoundTheFileHolds();
    // After writing failed: sound and picture brought to one end and stored, in a few rounds
    // when the disk refuses the writes of one.
    void EndSoundWithThePicture();
    // Hands the chunks gathered to the file; false (the writer failed, its reason after
    // `failureText`) when that failed.
    bool StoreGatheredChunks(const std::string& failureText = {});
    // Hands the chunks gathered to the file and brings its header up to them, so that a take
    // killed later plays up to here; false (the writer failed) when that failed.
    bool StoreProgress();
    // After writing failed: empty chunks (dropped frames) until the video stream holds `chunks`.
    void CarryThePictureTo(int64_t chunks);
    // Of `frames` sample frames, those the sound stream still takes (at most soundLimit_).
    int64_t SoundRoom(int64_t frames) const;
    void SoundWriteFailed(const std::exception& error);
    void PlaceFirstSound(double ms);
    void FillSoundToTheStop();
    // Writing failed: the writer stops and the user-interface thread stops the recording and
    // shows `text`.
    void WriterFailed(const HostText& text);
    void OnWriterFailed();  // the user-interface thread
    void OnWriterFinished(uint64_t take);  // the user-interface thread
    std::deque<QueuedClick> TakeClicks(Guarded<std::deque<QueuedClick>>& queue, size_t most);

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

    // The file, its streams and the compressor: the writer's while it runs.
    std::unique_ptr<Recording> recording_;
    std::unique_ptr<AVIOutputFile> aviFile_;  // lives until the next recording replaces it
    std::string outputName_;
    // The take's file has its name: from the start, or from its first frame when an earlier
    // file held the name. Written by the writer (and the start and the stop), read by any.
    std::atomic<bool> takePlaced_{true};
    std::atomic<int64_t> audioSamplesWritten_{0};
    uint32_t soundStartMs_ = 0;  // the sound thread's: its first sample frame
    // The pauses, on the ticks' schedule: the timer thread and the user-interface thread mark
    // them (under captureMutex_), the writer cuts the sound by them.
    Guarded<PauseCuts> pauseCuts_;
    // The writer's while it runs: the block being written and its next sample frame; when the
    // first sample frame was taken (ms after the start); whether the sound has been placed on
    // the frames' timeline; the sample frames in the audio stream.
    int lastPicture_ = -1;  // the writer's: the slot it last wrote a picture from
    std::unique_ptr<CWaveBlock> heldSound_;
    int64_t heldFrame_ = 0;
    double soundOriginMs_ = 0;
    bool soundPlaced_ = false;
    int64_t soundFramesOut_ = 0;
    // The writer's: the sample frames the sound stream may hold (all until writing failed),
    // and whether writing the sound failed.
    int64_t soundLimit_ = 0;
    bool soundFailed_ = false;
    ClickSounds clicks_;         // the writer's while it runs
    CWave wave_;
    std::string soundFailure_;
    bool soundStarted_ = false;  // the last recording's sound device started
    bool takeSound_ = false;     // the take records sound (the settings', fixed at its start)
    bool stopping_ = false;      // the stop's second half runs (its messages may nest loops)
    bool finishing_ = false;     // from the stop's first half to the end of its second
    bool stoppedOnItsOwn_ = false;  // the last take's stop was the engine's own
    uint64_t take_ = 0;          // counts the recordings, so a late message finds its own
    std::string finishHoldPath_;
    // The writer's result at the end of a take, read once it has ended.
    bool finalized_ = true;
    std::string finalizeError_;

    // The writer thread and what wakes it.
    std::thread writer_;
    struct WriterControl {
        bool work = false;       // a frame, a sound block or a click arrived
        bool finish = false;     // the stop: write what is left, finish the file, then end
        bool failed = false;     // writing failed: nothing more is written
        bool notify = false;     // post kWmWriterFinished once the file is finished
        bool cutShort = false;   // leave out what is not written yet
        // With `finish`: the frames the capture took and missed up to the stop's time, each a
        // chunk of the picture.
        int64_t chunksAtStop = 0;
    };
    std::mutex writerMutex_;
    std::condition_variable writerWake_;
    WriterControl writerControl_;  // under writerMutex_
    Guarded<std::optional<HostText>> writerFailure_;

    Guarded<std::deque<QueuedClick>> clickQueue_;    // from the hook, not yet taken
    Guarded<std::deque<QueuedClick>> trackedClicks_; // taken while recording: the writer's
    Guarded<std::deque<std::unique_ptr<CWaveBlock>>> soundQueue_;
};
