#include "recorder/capture/CaptureEngine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include "platform/DiagnosticLog.h"
#include "platform/x11/DesktopScreen.h"
#include "platform/x11/ScreenMarkWindow.h"
#include "recorder/avi/AVIOutputFile.h"
#include "recorder/avi/SampleFileIO.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/capture/DibCanvas.h"
#include "recorder/capture/NotesFollower.h"
#include "recorder/capture/OutputNaming.h"
#include "recorder/capture/TakeSideFile.h"
#include "recorder/capture/VideoCompressor.h"

using namespace capture;

namespace {

constexpr int kStringReserveFailed = 117;
constexpr int kStringResult = 120;
constexpr int kStringSoundFailed = 171;
constexpr int32_t kLateSoundMs = 50;  // a later first sample frame is placed on the frames' timeline
// Sound is written at most this far ahead of the clock (a block's time is rounded to the
// millisecond).
constexpr int64_t kSoundAheadMs = 50;
constexpr auto kWriterIdleWait = std::chrono::milliseconds(50);
constexpr auto kFinishHoldLimit = std::chrono::minutes(1);
constexpr auto kFinishHoldPoll = std::chrono::milliseconds(20);
// How often the writer brings the file's header up to what it holds: a take ended by a kill
// keeps all but about this much of its end.
constexpr auto kProgressInterval = std::chrono::milliseconds(500);
// A tick this late (and at least two periods) follows a stall: the ticks missed are dropped.
// Less is made up by the drift rule's shorter waits, and the frames keep their pictures.
constexpr int32_t kStallMs = 200;
constexpr uint32_t kDialogFace = 0xC0C0C0;
// The largest frame a chunk can hold in a segment, with room for the chunk's header and index.
constexpr uint64_t kLargestFrame = AVIOutputFile::kSegmentLimit - 64;

// The folder of the recording at `path` (the working one for a bare name, which only a run
// whose settings name no documents folder takes as it is).
std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    return folder.empty() ? std::filesystem::current_path(error).string() : folder.string();
}

// The frames and empty chunks the file holds: a write that failed loses those the writer had
// gathered and not stored, which were counted as they were handed over.
void CountWhatTheFileHolds(const AVIOutputFile& file, const AVIOutputFileStream& video, CaptureState& state) {
    const AVIOutputFile::HeldChunks held = file.ChunksHeld(video);
    state.emptyWritten = held.empty;
    state.picturesWritten = held.all - held.empty;
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Why a recording cannot go to `path`: what is there and is no plain file (nor a link to one)
// is not replaced. Empty when it can (a new name, or a file).
std::string NotAFileReason(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
    const char* what = std::filesystem::is_directory(status) ? "a folder"
                       : std::filesystem::is_fifo(status)    ? "a named pipe"
                       : std::filesystem::is_socket(status)  ? "a socket"
                       : std::filesystem::is_block_file(status) || std::filesystem::is_character_file(status)
                           ? "a device"
                           : "something else";
    return "The recording cannot be written to " + path + ": it is " + what + ", not a file.";
}

}  // namespace

// What one recording creates and the stop tears down.
struct CaptureEngine::Recording {
    TakeSideFile reserve;
    // The take's file while an earlier file holds its name and it has no frame yet.
    TakeSideFile unplaced;
    // Its rename over the earlier file failed: the earlier file stays, and the take's goes.
    bool placeRefused = false;
    // When the writer last stored the header's counts and sizes.
    std::chrono::steady_clock::time_point progressStored;
    std::unique_ptr<SampleFileIO> fileIO;
    bool aviFileCreated = false;
    AVIOutputFileStream* video = nullptr;
    AVIOutputFileStream* audio = nullptr;
    std::unique_ptr<VideoCompressor> compressor;
    avi::WaveFormatEx audioFormat;
};

CaptureEngine::CaptureEngine(RecorderSettings& settings, RecorderHost& host, std::string clickFolder,
                             CaptureClock* clock)
    : settings_(settings),
      host_(host),
      clickFolder_(std::move(clickFolder)),
      ownClock_(clock ? nullptr : std::make_unique<MonotonicClock>()),
      clock_(clock ? *clock : *ownClock_),
      timer_(clock_) {}

CaptureEngine::~CaptureEngine() {
    if (recording_) StopRecording();
    if (writer_.joinable()) writer_.join();
    // Nothing may reach the queues or the message target once they go.
    timer_.Kill();
    wave_.Stop();
}

bool CaptureEngine::PrepareSoundFormat() {
    return wave_.SetFormat(settings_.SoundDevID, settings_.SoundChannels, settings_.SoundSampRate,
                           settings_.SoundSampSize);
}

// ---- start -----------------------------------------------------------------------------

bool CaptureEngine::RefuseStart(const CaptureFormat& format) {
    const char* reason = nullptr;
    const RectLTRB& screen = virtualScreen_;
    const int x = settings_.StartX, y = settings_.StartY, width = settings_.Width, height = settings_.Height;
    if (!(settings_.FPS > 0) || !(settings_.FPSPlay > 0) || !std::isfinite(settings_.FPS) ||
        !std::isfinite(settings_.FPSPlay))
        reason = "The frame rates must be above 0.";
    else if (width <= 0 || height <= 0 || width > screen.width() || height > screen.height() ||
             int64_t(x) + width <= screen.left || x >= screen.right || int64_t(y) + height <= screen.top ||
             y >= screen.bottom)
        reason = "The recording area does not lie on the screen.";
    else if (format.imageSize > kLargestFrame)
        reason = "The recording area is too large for a frame of an AVI file.";
    if (!reason) return false;
    host_.ShowMessage(HostText::Text(reason));
    return true;
}

bool CaptureEngine::OpenCompressor(uint32_t& fourcc) {
    const int bits = captureFormat_.bits();
    fourcc = settings_.Compressor != 0 ? uint32_t(settings_.Compressor)
                                       : avi::FourCC(bits > 8 ? "MSVC" : bits == 8 ? "MRLE" : "DIB ");
    if (fourcc == avi::FourCC("DIB ")) return true;
    recording_->compressor = VideoCompressor::Open(fourcc);
    if (!recording_->compressor) {
        StopWithMessage(HostText::Text("Couldn't open video compressor"));
        return false;
    }
    captureFormat_.SetBits(VideoCompressor::InputBits(fourcc, bits));
    if (!recording_->compressor->Start(captureFormat_, settings_.Compress * 100, settings_.KeyFrames)) {
        StopWithMessage(HostText::Text("Couldn't start video compression"));
        return false;
    }
    return true;
}

bool CaptureEngine::CreateOutput() {
    // The settings keep the name as the user gave it; a name without a folder is the
    // documents folder's.
    const auto exists = [this](const std::string& name) { return FileExists(settings_.InDocuments(name)); };
    if (settings_.IncFilename) settings_.AVIFileName = NextNumberedFileName(settings_.AVIFileName, exists);
    outputName_ = settings_.TakePath();
    if (const std::string reason = NotAFileReason(outputName_); !reason.empty()) {
        StopWithMessage(HostText::Text(reason));
        return false;
    }
    TakeSideFile::RemoveLeftovers(FolderOf(outputName_));
    if (const int reason = recording_->reserve.Make(outputName_, TakeSideFile::Kind::Reserve); reason != 0) {
        StopWithMessage(HostText::String(kStringReserveFailed, {FolderOf(outputName_), std::strerror(reason)}));
        return false;
    }
    // An earlier file of the name stays as it is until the take has a frame of its own.
    takePlaced_ = !FileExists(outputName_);
    if (!takePlaced_) {
        if (const int reason = recording_->unplaced.Make(outputName_, TakeSideFile::Kind::Take); reason != 0) {
            StopWithMessage(HostText::Text(std::string("File open failure: ") + std::strerror(reason)));
            return false;
        }
    }
    try {
        recording_->fileIO = std::make_unique<SampleFileIO>(takePlaced_ ? outputName_ : recording_->unplaced.path());
        aviFile_ = CreateAVIOutputFile();
    } catch (const std::exception& error) {
        StopWithMessage(HostText::Text(error.what()));
        return false;
    }
    recording_->aviFileCreated = true;
    return true;
}

void CaptureEngine::PlaceTheTake() {
    if (takePlaced_) return;
    // Its first frame on the disk, and the header saying so, before its name goes over the
    // earlier file's: a take killed then leaves a file that plays.
    if (!StoreProgress()) return;
    if (const int reason = recording_->unplaced.MoveTo(outputName_); reason != 0) {
        recording_->placeRefused = true;
        WriterFailed(HostText::Text("The take cannot take the place of " + outputName_ + ": " + std::strerror(reason)));
        return;
    }
    takePlaced_ = true;
}

bool CaptureEngine::TakeFileRemoved() {
    if (!recording_->fileIO || !recording_->fileIO->Unlinked()) return false;
    WriterFailed(HostText::Text("The take's file was removed while it was being recorded (" + outputName_ +
                                "): nothing more of it can be kept."));
    return true;
}

void CaptureEngine::SetUpStreams(uint32_t fourcc) {
    Recording& recording = *recording_;
    recording.video = aviFile_->GetVideoStream();
    const std::vector<uint8_t> format =
        recording.compressor ? recording.compressor->OutputFormat() : captureFormat_.Bytes();
    recording.video->SetFormat(format.data(), format.size());
    avi::StreamHeader header;
    header.fccType = avi::FourCC("vids");
    header.fccHandler = fourcc;
    const StreamRate playback = VideoStreamRate(settings_.FPSPlay);
    header.dwScale = playback.scale;
    header.dwRate = playback.rate;
    header.dwQuality = uint32_t(settings_.Compress * 100);
    header.rcFrame[2] = int16_t(settings_.Width);
    header.rcFrame[3] = int16_t(settings_.Height);
    recording.video->SetStreamHeader(header);
    audioSamplesWritten_ = 0;
    if (takeSound_) {
        recording.audioFormat = wave_.format();
        recording.audio = aviFile_->GetAudioStream();
        recording.audio->SetFormat(&recording.audioFormat, sizeof(recording.audioFormat));
        avi::StreamHeader audioHeader = avi::PcmStreamHeader(recording.audioFormat);
        audioHeader.dwInitialFrames = 2;
        audioHeader.dwSuggestedBufferSize = 4096;
        recording.audio->SetStreamHeader(audioHeader);
    }
}

bool CaptureEngine::OpenScreen() {
    screen_ = std::make_unique<DesktopScreen>();
    if (screen_->Open()) return true;
    const int depth = screen_->Depth();
    screen_.reset();
    std::string reason = ScreenDepthProblem(depth);
    if (reason.empty())
        reason = depth == 0 ? "The screen cannot be read (no X display)."
                            : "The screen's pixels (colour depth " + std::to_string(depth) + " bits) cannot be read.";
    host_.ShowMessage(HostText::Text(reason));
    return false;
}

int CaptureEngine::StartRecording(int startState, bool sound) {
    if (recording_) return 0;
    if (!screen_ && !OpenScreen()) return 0;
    virtualScreen_ = screen_->QueryVirtualScreen();
    captureFormat_ = BuildCaptureBitmapInfo(settings_.Width, settings_.Height, ScreenCaptureBits(screen_->Depth()),
                                            settings_.MaxBpp);
    if (RefuseStart(captureFormat_)) return 0;
    recording_ = std::make_unique<Recording>();
    ++take_;
    stoppedOnItsOwn_ = false;
    finalized_ = true;
    finalizeError_.clear();
    state_.framesWritten = 0;
    state_.framesDropped = 0;
    state_.picturesWritten = 0;
    state_.emptyWritten = 0;
    state_.grabCount = 0;
    soundFailure_.clear();
    soundStarted_ = false;
    takeSound_ = sound && settings_.RecSound;
    settings_.AVIFileName = OutputFileName(settings_.AVIFileName);
    // The compressor first: a start it refuses leaves an existing file of the name alone.
    uint32_t fourcc = 0;
    if (!OpenCompressor(fourcc) || !CreateOutput()) return 0;
    SetUpStreams(fourcc);
    try {
        aviFile_->Init(recording_->fileIO.get());
    } catch (const std::exception& error) {
        StopWithMessage(HostText::Text(error.what()));
        return 0;
    }
    state_.SetUpRing(captureFormat_.imageSize);
    host_.ApplyWndHide(settings_.WndHide, startState);
    if (takeSound_)
        clicks_.Load(clickFolder_, wave_.format().wBitsPerSample, int(wave_.format().nSamplesPerSec),
                     settings_.ClickVolume);
    const PointerState pointer = screen_->QueryPointer();
    prevCursorX_ = pointer.x;
    prevCursorY_ = pointer.y;
    recordState_ = startState;
    host_.RecordStateChanged(startState);
    writerControl_ = {};
    *writerFailure_.lock() = std::nullopt;
    trackedClicks_.lock()->clear();
    lastPicture_ = -1;
    heldSound_.reset();
    heldFrame_ = 0;
    soundOriginMs_ = 0;
    soundPlaced_ = false;
    soundFramesOut_ = 0;
    soundLimit_ = std::numeric_limits<int64_t>::max();
    soundFailed_ = false;
    recording_->progressStored = std::chrono::steady_clock::now();
    writer_ = std::thread([this, take = take_] { RunWriter(take); });
    StartTimerAndSound(startState);
    return 1;
}

void CaptureEngine::StartTimerAndSound(int startState) {
    state_.msPerFrame = 1000.0 / settings_.FPS;
    state_.periodMs = int(state_.msPerFrame + 0.5);
    state_.tickCount = 0;
    pauseCuts_.lock()->Reset(state_.msPerFrame, startState == 2);
    // Before the timer runs: its first tick may come at once (a busy moment between the two)
    // and measures its lateness from this take's start, not from 0 or the last take's.
    state_.startTime = clock_.NowMs();
    timer_.Start(uint32_t(state_.periodMs), [this] { OnCaptureTimer(); });
    // Sound is captured from the start, paused or not: the pauses are cut out of it.
    if (takeSound_) {
        const avi::WaveFormatEx& format = wave_.format();
        const uint32_t bufferBytes = std::max<uint32_t>(1, format.nSamplesPerSec / 11025) *
                                     (format.wBitsPerSample / 8) * 4096;
        soundStarted_ = wave_.StartInput(bufferBytes, this);
        if (!soundStarted_ && wave_.device()) soundFailure_ = wave_.device()->failure();
    }
    std::lock_guard lock(captureMutex_);
    if (settings_.ShowRect) {
        auto& window = settings_.BlinkRect ? blinkWindow_ : frameWindow_;
        window = std::make_unique<ScreenMarkWindow>();
        if (!window->Open()) window.reset();
    }
}

// ---- stop ------------------------------------------------------------------------------

void CaptureEngine::StopWithMessage(const HostText& text) {
    StopRecording();
    host_.ShowMessage(text);
}

void CaptureEngine::StopCaptureAndSound(bool notify) {
    finishing_ = true;
    // The sound ends where the ticks do, on the sound's clock and on the timeline the pauses cut.
    // The writer knows the stop's time before the sound thread does: the blocks it hands over
    // until it sees the stop (a busy stop waits for the capture lock and the timer) hold sound
    // taken after it, which is not the take's.
    const auto stoppedAt = std::chrono::steady_clock::now();
    int64_t stoppedAtMs = 0;
    {
        auto cuts = pauseCuts_.lock();
        stoppedAtMs = ElapsedMs();
        cuts->End(double(stoppedAtMs));
    }
    bool wasRecording = false;
    {
        // Under the lock a tick takes its frame under: a tick under way counted itself and
        // takes its frame, and the ticks after it see the stop.
        std::lock_guard lock(captureMutex_);
        wasRecording = recordState_.exchange(0) == 1;
    }
    timer_.Kill();
    int64_t chunksAtStop = 0;
    {
        // A timer starved of its last ticks (a busy machine) has not taken them yet: their
        // frames are dropped, so the picture lasts as long as the take ran, as the sound does.
        std::lock_guard lock(captureMutex_);
        TakeTicksDueBy(stoppedAtMs, wasRecording);
        chunksAtStop = state_.framesTaken + state_.framesDropped;
    }
    if (takeSound_) {
        wave_.Stop(stoppedAt);
        if (wave_.device()) soundFailure_ = wave_.device()->failure();
    }
    {
        std::lock_guard lock(captureMutex_);
        frameWindow_.reset();
        blinkWindow_.reset();
    }
    // The frames still in the ring, the drops after them and the sound blocks the sound
    // thread queued go into the file before it is finalised: every frame taken is written,
    // so the stop lasts at most the ring's length in compressing times.
    {
        std::lock_guard lock(writerMutex_);
        writerControl_.finish = true;
        writerControl_.notify = notify;
        writerControl_.chunksAtStop = chunksAtStop;
    }
    writerWake_.notify_one();
    host_.RecordingFinishing();
    if (!host_.ExitAfterRecording()) host_.ShowAfterRecording();
}

void CaptureEngine::StopRecording() {
    if (!recording_ || stopping_) return;
    if (!finishing_) StopCaptureAndSound(false);
    stopping_ = true;
    if (writer_.joinable()) writer_.join();
    else FinishFile();  // a start that failed before its writer ran
    CompleteStop();
}

void CaptureEngine::StopRecordingInBackground() {
    if (!recording_ || finishing_) return;
    StopCaptureAndSound(true);
}

void CaptureEngine::CutFinishingShort() {
    {
        std::lock_guard lock(writerMutex_);
        writerControl_.cutShort = true;
    }
    writerWake_.notify_one();
}

void CaptureEngine::OnWriterFinished(uint64_t take) {
    // A stop that waited has already ended it; so has one of an earlier take.
    if (take != take_ || !finishing_ || stopping_) return;
    StopRecording();
}

void CaptureEngine::CompleteStop() {
    std::optional<HostText> writeFailure;
    std::swap(writeFailure, *writerFailure_.lock());
    bool cutShort = false;
    {
        std::lock_guard lock(writerMutex_);
        cutShort = writerControl_.cutShort;
    }
    if (cutShort && !writeFailure)
        writeFailure = HostText::Text("The program ended before the take was written: its last frames were left out.");
    recording_->compressor.reset();
    clicks_.Free();
    const bool fileCreated = recording_->aviFileCreated;
    recording_.reset();
    trackedClicks_.lock()->clear();
    finishing_ = false;
    host_.RecordStateChanged(0);
    state_.TearDownRing();
    const bool exitAfter = host_.ExitAfterRecording();
    host_.RecordingFinished(fileCreated ? StopProblem(writeFailure) : writeFailure);
    if (fileCreated) ReportResult(finalized_, finalizeError_, writeFailure.has_value());
    host_.RecordingEnded(settings_.StartX, settings_.StartY);
    if (writeFailure) host_.ShowMessage(*writeFailure);
    stopping_ = false;
    if (exitAfter) host_.PostClose();
}

std::optional<HostText> CaptureEngine::StopProblem(const std::optional<HostText>& writeFailure) const {
    if (writeFailure) return writeFailure;
    // A take without a frame leaves no file, as it always did: no failure of the stop.
    if (state_.picturesWritten + state_.emptyWritten == 0) return std::nullopt;
    if (!finalized_) return HostText::Text("The recording could not be finished: " + finalizeError_);
    // The file is whole, but without the sound it was to hold.
    if (const std::string note = SoundNote(); !note.empty()) return HostText::Text(note);
    return std::nullopt;
}

void CaptureEngine::ReportResult(bool finalized, const std::string& finalizeError, bool writeFailureTold) {
    // The result counts what the file holds: frames with a picture, and empty chunks.
    const int64_t pictures = state_.picturesWritten, empty = state_.emptyWritten;
    if (state_.framesWritten < 0) {
        host_.ShowFrameRateInfo();
    } else if (pictures + empty == 0) {
        // Only a file the take made under its name: an earlier one stays.
        if (takePlaced_) std::remove(outputName_.c_str());
    } else if (!finalized) {
        // A write that failed before says why the file is not whole: one message, not two.
        if (!writeFailureTold) host_.ShowMessage(HostText::Text("The recording could not be finished: " + finalizeError));
    } else {
        HostText result = HostText::String(kStringResult, {std::to_string(pictures), std::to_string(empty)});
        result.note = SoundNote();
        if (!host_.ExitAfterRecording()) host_.SetStatusLine(result);
        // Sound asked for and not (all) recorded is no success, whoever reads the result.
        if (!result.note.empty()) host_.RecordingIncomplete(result.note);
    }
}

std::string CaptureEngine::SoundNote() const {
    if (soundFailure_.empty()) return {};
    return (soundStarted_ ? "Sound capture ended early: " : "No sound was recorded: ") + soundFailure_ + ".";
}

// ---- timer thread ----------------------------------------------------------------------

void CaptureEngine::OnCaptureTimer() {
    if (recordState_ == 0) return;  // the chain ends
    // The tick counts itself and reads the record state under the lock a pause, a resume and
    // the stop take: from the next tick on, the new state holds, and the ticks they took as
    // due are not counted twice.
    std::lock_guard lock(captureMutex_);
    // A stop that came while this tick waited for the lock takes this tick as a dropped frame:
    // counted here, it would be neither a frame nor a drop.
    if (recordState_ == 0) return;
    const int64_t tick = ++state_.tickCount;
    int64_t late = ElapsedMs() - std::llround(double(tick) * state_.msPerFrame);
    DropMissedTicks(late);
    // Within a stall's lateness or two periods now, which the drift rule's 32 bits hold.
    constexpr int64_t kMostLateMs = std::numeric_limits<int32_t>::max() / 2;
    timer_.Arm(uint32_t(NextTimerDelay(int32_t(std::clamp(late, -kMostLateMs, kMostLateMs)), state_.periodMs)));
    pauseCuts_.lock()->TickTaken(state_.tickCount);
    if (state_.captureOnTimer) CaptureFrameHeld(false);
}

int64_t CaptureEngine::ElapsedMs() { return clock_.NowMs() - state_.startTime.load(); }

void CaptureEngine::DropMissedTicks(int64_t& lateMs) {
    if (lateMs < kStallMs || lateMs < 2 * state_.msPerFrame) return;
    // A stall (the process stopped, the machine suspended) missed whole ticks: their frames
    // are dropped, so the video keeps the wall clock's time as the sound does. While paused
    // nothing was due.
    const int64_t missed = int64_t(lateMs / state_.msPerFrame);
    const int64_t tick = state_.tickCount += missed;
    lateMs = ElapsedMs() - std::llround(double(tick) * state_.msPerFrame);
    pauseCuts_.lock()->TickTaken(tick - 1);
    if (recordState_ != 1) return;
    for (int64_t drop = 0; drop < missed; ++drop) state_.CountMissedTick();
}

void CaptureEngine::TakeTicksDueBy(int64_t elapsedMs, bool recording) {
    // Tick n is due n periods after the start, rounded to the millisecond as a tick's
    // lateness is.
    const int64_t due = int64_t((double(elapsedMs) + 0.5) / state_.msPerFrame);
    const int64_t missed = due - state_.tickCount;
    if (missed <= 0) return;
    state_.tickCount = due;
    pauseCuts_.lock()->TickTaken(due);
    if (!recording) return;
    for (int64_t drop = 0; drop < missed; ++drop) state_.CountMissedTick();
}

void CaptureEngine::ForceStopForDrops() {
    timer_.Kill();
    state_.framesWritten = -10;
    postMessage(handle(), kWmHotKey, kHotKeyStart, 0);
}

void CaptureEngine::MoveAndBlink(int dx, int dy, bool blink, bool paused, bool& blinkShown) {
    const int x = settings_.StartX, y = settings_.StartY, width = settings_.Width, height = settings_.Height;
    if (frameWindow_) {
        uint32_t fill = 0x000000;
        if (recordState_ == 1) fill = settings_.BlinkRect && state_.grabCount % 2 == 0 ? 0xFFFFFF : 0xFF0000;
        frameWindow_->Show({x - 2, y - 2, x + width + 2, y + height + 2}, 2, 1, kDialogFace, fill);
        if (dx != 0 || dy != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (blink && blinkWindow_) {
        const int pen = paused ? 1 : 3;  // the pen is centred on the rectangle's edge
        const int half = pen / 2;
        blinkWindow_->Show({x - 2 - half, y - 2 - half, x + width + 2 + half, y + height + 2 + half}, pen, 0, 0xFFFFFF,
                           0xFFFFFF);
        blinkShown = true;
    }
}

void CaptureEngine::CaptureFrameHeld(bool onInterfaceThread) {
    const PointerState pointer = screen_->QueryPointer();
    // Auto-pan: the locked state, inverted while exactly the pan modifiers are held.
    bool pan = settings_.PanLocked != 0;
    const int modifiers = (pointer.shift ? 4 : 0) | (pointer.control ? 2 : 0) | (pointer.alt ? 1 : 0);
    if (settings_.PanModifiers != 0 && modifiers == settings_.PanModifiers) pan = !pan;
    int dx = 0, dy = 0;
    if (pan) {
        dx = pointer.x - prevCursorX_;
        dy = pointer.y - prevCursorY_;
        settings_.StartX = PanAxis(settings_.StartX, settings_.Width, dx, virtualScreen_.left, virtualScreen_.right);
        settings_.StartY = PanAxis(settings_.StartY, settings_.Height, dy, virtualScreen_.top, virtualScreen_.bottom);
        if (notes_ && notes_->HasNotes())
            notes_->FollowArea({settings_.StartX, settings_.StartY, settings_.StartX + settings_.Width,
                                settings_.StartY + settings_.Height},
                               true);
    }
    const RectLTRB area{settings_.StartX, settings_.StartY, settings_.StartX + settings_.Width,
                        settings_.StartY + settings_.Height};
    prevCursorX_ = pointer.x;
    prevCursorY_ = pointer.y;
    const bool blink = settings_.ShowRect && settings_.BlinkRect &&
                       !(area.left - 2 < virtualScreen_.left && area.top - 2 < virtualScreen_.top &&
                         area.right + 2 > virtualScreen_.right && area.bottom + 2 > virtualScreen_.bottom);
    const bool paused = recordState_ == 2;
    const int64_t t0 = clock_.NowMs();
    bool blinkShown = false;
    MoveAndBlink(dx, dy, blink, paused, blinkShown);

    if (!paused) {
        int next = state_.captureIndex + 1;
        if (next >= CaptureState::kRingSize) next = 0;
        FrameSlot& slot = state_.frames[size_t(next)];
        if (slot.filled.load(std::memory_order_acquire) == 1) {
            // The writer has not taken this slot yet: a dropped frame, tried again next tick.
            if (state_.CountDrop()) ForceStopForDrops();
        } else if (recordState_ == 1) {
            FrameSlot& spare = state_.frames[CaptureState::kRingSize];
            if (GrabReadsScreen(state_.grabCount, settings_.CursFrame)) {
                ReadArea(slot, area);
                if (settings_.CursFrame > 1) spare.bits = slot.bits;
            } else {
                std::copy(spare.bits.begin(), spare.bits.end(), slot.bits.begin());
            }
            ++state_.grabCount;
            DrawCursorAndMarks(slot, area, onInterfaceThread);
            // Paused meanwhile: the frame is not kept, and the slot is filled next time.
            if (recordState_ != 2) {
                slot.dropsBefore = state_.pendingDrops.exchange(0);
                state_.captureIndex = next;
                state_.CountWritten();
                ++state_.framesTaken;
                slot.filled.store(1, std::memory_order_release);
                WakeWriter();
            }
        }
    }
    if (blinkShown) {
        // The rectangle stays on the screen for at least 15 ms of the tick.
        const int64_t shown = clock_.NowMs() - t0;
        if (shown < 15) std::this_thread::sleep_for(std::chrono::milliseconds(15 - shown));
        blinkWindow_->Hide();
    }
}

void CaptureEngine::ReadArea(FrameSlot& slot, const RectLTRB& area) {
    DibCanvas canvas(slot.bits.data(), captureFormat_);
    int64_t covered = 0;
    std::vector<std::pair<size_t, RectLTRB>> parts;
    const std::vector<RectLTRB>& monitors = screen_->Monitors();
    for (size_t index = 0; index < monitors.size(); ++index) {
        const RectLTRB& monitor = monitors[index];
        const RectLTRB part{std::max(area.left, monitor.left), std::max(area.top, monitor.top),
                            std::min(area.right, monitor.right), std::min(area.bottom, monitor.bottom)};
        if (part.width() <= 0 || part.height() <= 0) continue;
        parts.emplace_back(index, part);
        covered += int64_t(part.width()) * part.height();
    }
    // Parts of the area on no monitor (or that the server refused) stay black.
    if (covered < int64_t(area.width()) * area.height()) std::fill(slot.bits.begin(), slot.bits.end(), 0);
    for (const auto& [index, part] : parts) {
        std::optional<BgrxImage> image = screen_->ReadArea(index, part);
        if (image) canvas.StoreScreenRows(*image, part.left - area.left, part.top - area.top);
    }
}

void CaptureEngine::DrawCursorAndMarks(FrameSlot& slot, const RectLTRB& area, bool onInterfaceThread) {
    if (!settings_.RecordCursor) return;
    const CursorSnapshot cursor = screen_->QueryCursor();
    const bool inside = cursor.x >= area.left && cursor.x <= area.right && cursor.y >= area.top &&
                        cursor.y <= area.bottom;
    if (!inside) return;
    DibCanvas canvas(slot.bits.data(), captureFormat_);
    canvas.DrawCursor(cursor, cursor.x - cursor.hotX - area.left, cursor.y - cursor.hotY - area.top);
    // The timer thread finds no clicks: they are queued for the user-interface thread.
    if (onInterfaceThread) {
        const std::deque<QueuedClick> taken = TakeClicks(clickQueue_, 1);
        auto tracked = trackedClicks_.lock();
        tracked->insert(tracked->end(), taken.begin(), taken.end());
    }
    if (!settings_.AddStarburst || settings_.StarSize == 0) return;
    const PointerState pointer = screen_->QueryPointer();
    uint32_t colour = 0;
    if (pointer.leftButton) colour = uint32_t(settings_.LClickColor);
    else if (pointer.rightButton) colour = uint32_t(settings_.RClickColor);
    else return;
    canvas.DrawStarburst(cursor.x - area.left, cursor.y - area.top, settings_.StarSize, colour);
}

// ---- the writer thread ----------------------------------------------------------------

void CaptureEngine::WakeWriter() {
    {
        std::lock_guard lock(writerMutex_);
        writerControl_.work = true;
    }
    writerWake_.notify_one();
}

void CaptureEngine::RunWriter(uint64_t take) {
    for (;;) {
        WriterControl control;
        {
            std::unique_lock lock(writerMutex_);
            control = writerControl_;
            writerControl_.work = false;
        }
        if (control.failed || control.cutShort || TakeFileRemoved()) break;
        if (std::chrono::steady_clock::now() - recording_->progressStored >= kProgressInterval && !StoreProgress())
            continue;
        WriteQueuedSound();
        if (WriteNextFrame()) continue;
        if (control.finish) break;
        std::unique_lock lock(writerMutex_);
        writerWake_.wait_for(lock, kWriterIdleWait, [this] { return writerControl_.work || writerControl_.finish; });
    }
    WaitForFinish();
    bool writeRest = false, soundAfterFailure = false;
    {
        std::lock_guard lock(writerMutex_);
        writeRest = !writerControl_.failed && !writerControl_.cutShort;
    }
    if (writeRest) {
        // The capture side has ended: the drops after its last frame, and the last sound.
        WriteTrailingDrops(state_.pendingDrops.exchange(0));
        WriteQueuedSound();
        WriteSilence(pauseCuts_.lock()->TakeAllSilence());
        FillSoundToTheStop();
        // Into the file before the index goes after them: a write that fails here still
        // leaves the sound to be evened out with the picture, as one during the take does.
        StoreGatheredChunks("The recording could not be finished: ");
    }
    {
        std::lock_guard lock(writerMutex_);
        soundAfterFailure = writerControl_.failed && !writerControl_.cutShort;
    }
    if (soundAfterFailure) EndSoundWithThePicture();
    HoldBeforeFinishing();
    FinishFile();
    bool notify = false;
    {
        std::lock_guard lock(writerMutex_);
        notify = writerControl_.notify;
    }
    if (notify) postMessage(handle(), kWmWriterFinished, WParam(take), 0);
}

void CaptureEngine::WaitForFinish() {
    std::unique_lock lock(writerMutex_);
    writerWake_.wait(lock, [this] { return writerControl_.finish; });
}

void CaptureEngine::HoldBeforeFinishing() {
    if (finishHoldPath_.empty()) return;
    const auto end = std::chrono::steady_clock::now() + kFinishHoldLimit;
    std::unique_lock lock(writerMutex_);
    while (FileExists(finishHoldPath_) && !writerControl_.cutShort && std::chrono::steady_clock::now() < end)
        writerWake_.wait_for(lock, kFinishHoldPoll);
}

void CaptureEngine::FinishFile() {
    DropReserve();
    if (recording_->aviFileCreated && recording_->fileIO->Unlinked()) {
        finalized_ = false;
        finalizeError_ = "its file was removed while it was being recorded (" + outputName_ + ")";
    } else if (recording_->aviFileCreated) {
        try {
            aviFile_->Finalize();
            CountWhatTheFileHolds(*aviFile_, *recording_->video, state_);
        } catch (const std::exception& error) {
            finalized_ = false;
            finalizeError_ = error.what();
        }
    }
    recording_->fileIO.reset();
    if (takePlaced_) return;
    // A take that ends without a frame leaves the earlier file of its name as it was, and so
    // does one that could not take its place (told when that failed).
    if (recording_->placeRefused) {
        recording_->unplaced.Remove();
        finalized_ = false;
        finalizeError_ = "the take cannot take the place of " + outputName_;
    } else if (state_.picturesWritten + state_.emptyWritten == 0) {
        recording_->unplaced.Remove();
    } else if (const int reason = recording_->unplaced.MoveTo(outputName_); reason != 0) {
        recording_->unplaced.Remove();
        finalized_ = false;
        finalizeError_ = "the take cannot take the place of " + outputName_ + ": " + std::strerror(reason);
    } else {
        takePlaced_ = true;
    }
}

void CaptureEngine::DropReserve() { recording_->reserve.Remove(); }

void CaptureEngine::WriterFailed(const HostText& text) {
    {
        std::lock_guard lock(writerMutex_);
        if (writerControl_.failed) return;
        writerControl_.failed = true;
    }
    *writerFailure_.lock() = text;
    postMessage(handle(), kWmWriterFailed, 0, 0);
}

void CaptureEngine::OnWriterFailed() {
    // The stop shows the failure; one that came during a stop has been shown by it.
    if (recording_ && !finishing_) stoppedOnItsOwn_ = true;
    StopRecordingInBackground();
}

void CaptureEngine::WriteEmptyChunks(int64_t count) {
    for (; count > 0; --count) {
        {
            std::lock_guard lock(writerMutex_);
            if (writerControl_.failed) return;
        }
        try {
            recording_->video->Write(false, nullptr, 0, 1);
            ++state_.emptyWritten;
        } catch (const std::exception& error) {
            WriterFailed(HostText::Text(error.what()));
            return;
        }
        PlaceTheTake();
    }
}

bool CaptureEngine::WriteNextFrame() {
    int index = state_.writeIndex + 1;
    if (index >= CaptureState::kRingSize) index = 0;
    FrameSlot& slot = state_.frames[size_t(index)];
    if (slot.filled.load(std::memory_order_acquire) != 1) return false;
    state_.writeIndex = index;
    WriteEmptyChunks(slot.dropsBefore);
    if (!WritePicture(slot)) return false;
    lastPicture_ = index;
    slot.filled.store(0, std::memory_order_release);
    return true;
}

bool CaptureEngine::WritePicture(const FrameSlot& slot) {
    AVIOutputFileStream* video = recording_->video;
    try {
        if (recording_->compressor) {
            const VideoCompressor::Packet packet = recording_->compressor->Compress(slot.bits.data());
            if (!packet.data) {
                WriterFailed(HostText::Text("video compression failure"));
                return false;
            }
            video->Write(packet.keyFrame, packet.data, packet.size, 1);
        } else {
            video->Write(true, slot.bits.data(), uint32_t(captureFormat_.imageSize), 1);
        }
        ++state_.picturesWritten;
    } catch (const std::exception& error) {
        WriterFailed(HostText::Text(error.what()));
        return false;
    }
    PlaceTheTake();
    return true;
}

void CaptureEngine::WriteTrailingDrops(int64_t count) {
    // Ticks dropped in a take without a single frame (its timer starved from the start) make
    // no file: a take without a frame leaves none.
    if (count <= 0 || lastPicture_ < 0) return;
    // Its slot still holds the last frame taken when it was the last one written.
    const bool lastTaken = lastPicture_ >= 0 && lastPicture_ == state_.captureIndex;
    WriteEmptyChunks(lastTaken ? count - 1 : count);
    if (!lastTaken) return;
    {
        std::lock_guard lock(writerMutex_);
        if (writerControl_.failed) return;
    }
    // That tick is no longer a drop: what the result and the counts say is what the file holds.
    if (WritePicture(state_.frames[size_t(lastPicture_)])) --state_.framesDropped;
}

void CaptureEngine::WriteQueuedSound() {
    for (;;) {
        if (!heldSound_) {
            std::unique_ptr<CWaveBlock> block;
            {
                auto queue = soundQueue_.lock();
                if (queue->empty()) return;
                block = std::move(queue->front());
                queue->pop_front();
            }
            TakeSoundBlock(std::move(block));
        }
        if (!WriteHeldSound()) return;
        heldSound_.reset();
    }
}

void CaptureEngine::TakeSoundBlock(std::unique_ptr<CWaveBlock> block) {
    for (auto* queue : {&trackedClicks_, &clickQueue_})
        for (const QueuedClick& click : TakeClicks(*queue, SIZE_MAX)) clicks_.Track(click.code, click.ms);
    const avi::WaveFormatEx& format = recording_->audioFormat;
    const BlockTime time{block->startMs, format.nSamplesPerSec / 1000.0, std::max<int>(1, format.nChannels)};
    clicks_.Mix(block->data.data(), block->count, &time);
    heldFrame_ = block->framesBefore;
    // Every block's time follows from the first one's by counting sample frames.
    if (block->framesBefore == 0)
        soundOriginMs_ = double(int32_t(block->startMs - uint32_t(state_.startTime.load())));
    heldSound_ = std::move(block);
}

bool CaptureEngine::WriteHeldSound() {
    const CWaveBlock& block = *heldSound_;
    if (!recording_->audio) return true;
    const avi::WaveFormatEx& format = recording_->audioFormat;
    const double framesPerMs = format.nSamplesPerSec / 1000.0;
    const int64_t end = block.framesBefore + int64_t(block.data.size() / format.nBlockAlign);
    while (heldFrame_ < end) {
        const PauseCuts::Step step = pauseCuts_.lock()->Next(heldFrame_, soundOriginMs_, framesPerMs);
        WriteSilence(step.silence);
        if (step.kind == PauseCuts::Step::kHold) return false;
        int64_t until = std::min(step.until, end);
        if (step.kind == PauseCuts::Step::kWrite) {
            // Sound placed ahead of the clock waits for it, so the stop can still cut it: a first
            // block whose time came out late (a sound server that hands its first frames over
            // late, all at once) places all after it ahead of the clock.
            until = std::min(until, SoundFramesDueBy(ElapsedMs() + kSoundAheadMs, framesPerMs));
            if (until <= heldFrame_) return false;
            PlaceFirstSound(soundOriginMs_ + double(heldFrame_) / framesPerMs);
            // A chunk not written stays held from its first sample frame, for the end of a
            // take that failed.
            if (!WriteSound(block, heldFrame_ - block.framesBefore, until - heldFrame_)) return false;
        }
        heldFrame_ = until;
    }
    return true;
}

int64_t CaptureEngine::SoundFramesDueBy(int64_t elapsedMs, double framesPerMs) const {
    return int64_t(std::ceil((double(elapsedMs) - soundOriginMs_) * framesPerMs));
}

bool CaptureEngine::WriteSound(const CWaveBlock& block, int64_t offset, int64_t frames) {
    const avi::WaveFormatEx& format = recording_->audioFormat;
    frames = SoundRoom(frames);
    if (soundFailed_) return false;
    if (frames == 0) return true;
    try {
        // The chunk counts whole sample frames, as the stream's header does.
        recording_->audio->Write(true, block.data.data() + offset * format.nBlockAlign,
                                 uint32_t(frames * format.nBlockAlign), uint32_t(frames));
        audioSamplesWritten_ += frames * format.nBlockAlign / (format.wBitsPerSample / 8);
        soundFramesOut_ += frames;
    } catch (const std::exception& error) {
        SoundWriteFailed(error);
        return false;
    }
    return true;
}

void CaptureEngine::SoundWriteFailed(const std::exception& error) {
    soundFailed_ = true;
    // The writer's reason (a full disk, the size limit) follows, as for a frame.
    HostText text = HostText::String(kStringSoundFailed);
    text.note = error.what();
    WriterFailed(text);
}

// A device that starts late (a sound server's start-up takes a second or more) would put
// every sound early against the frames: the time between the first frame and the first
// sample frame written goes into the sound stream as silence, in whole sample frames.
void CaptureEngine::PlaceFirstSound(double ms) {
    if (std::exchange(soundPlaced_, true)) return;
    const double framesPerMs = recording_->audioFormat.nSamplesPerSec / 1000.0;
    const int64_t late = std::llround(pauseCuts_.lock()->FileMs(ms) * framesPerMs) - soundFramesOut_;
    if (late >= int64_t(kLateSoundMs * framesPerMs)) WriteSilence(late);
}

// The device delivers what was taken up to the stop, and no more; a sound server that started
// its stream after the stop (a silent sink's monitor starts a second or two late), or did not
// hand over the last of it in time, leaves the sound short: the rest is silence, as a late
// start's is.
void CaptureEngine::FillSoundToTheStop() {
    if (!recording_->audio || !soundStarted_) return;
    const double framesPerMs = recording_->audioFormat.nSamplesPerSec / 1000.0;
    const int64_t missing = pauseCuts_.lock()->FramesToTheEnd(framesPerMs) - soundFramesOut_;
    if (missing >= int64_t(kLateSoundMs * framesPerMs)) WriteSilence(missing);
}

// The picture ended where writing failed (a full disk refused a frame or a sound chunk): the
// sound queued then (the chunk refused included) and what the stop took from the device go in
// as far as the picture reaches, so the file holds the take's sound up to the failure. The
// reserve goes first and makes room on a full disk; the file was grown ahead with room for
// the indexes, which the writer keeps. A writer that lagged behind the capture (a busy
// processor) wrote the sound as it came while frames waited in the ring: the picture is
// carried on to the sound already written, as dropped frames, so the two end together.
//
// The write that failed lost the sound chunks gathered with it, which were counted as they
// were handed over: the sound is counted again from what the file holds, and the time they
// took is silence, so the sound after them keeps its place against the picture.
void CaptureEngine::WriteSoundToThePicture() {
    if (!recording_->audio) return;
    DropReserve();
    soundFailed_ = false;  // once more, with the reserve's room
    CountWhatTheFileHolds(*aviFile_, *recording_->video, state_);
    const int64_t handedOver = soundFramesOut_;
    CountTheSoundTheFileHolds();
    const double framesPerMs = recording_->audioFormat.nSamplesPerSec / 1000.0;
    CarryThePictureTo(int64_t(std::ceil(double(handedOver) / framesPerMs / state_.msPerFrame)));
    const int64_t chunks = state_.picturesWritten + state_.emptyWritten;
    soundLimit_ = std::llround(double(chunks) * state_.msPerFrame * framesPerMs);
    WriteSilence(handedOver - soundFramesOut_);
    WriteQueuedSound();
    // What the device had not handed over by the stop is silence, as at a stop.
    if (soundStarted_) WriteSilence(soundLimit_ - soundFramesOut_);
}

void CaptureEngine::CountTheSoundTheFileHolds() {
    const avi::WaveFormatEx& format = recording_->audioFormat;
    soundFramesOut_ = recording_->audio->GetStreamHeader().dwLength;
    audioSamplesWritten_ = soundFramesOut_ * format.nBlockAlign / (format.wBitsPerSample / 8);
}

// Each round's chunks reach the file before the next round: a write that fails in one loses
// its tail, and the next evens sound and picture out again from what the file then holds. A
// disk that refuses every round leaves the file as the last cut left it.
void CaptureEngine::EndSoundWithThePicture() {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        WriteSoundToThePicture();
        if (StoreGatheredChunks()) return;
    }
}

bool CaptureEngine::StoreProgress() {
    recording_->progressStored = std::chrono::steady_clock::now();
    try {
        aviFile_->StoreProgress();
        return true;
    } catch (const std::exception& error) {
        WriterFailed(HostText::Text(error.what()));
        return false;
    }
}

bool CaptureEngine::StoreGatheredChunks(const std::string& failureText) {
    try {
        aviFile_->Flush();
        return true;
    } catch (const std::exception& error) {
        WriterFailed(HostText::Text(failureText + error.what()));
        return false;
    }
}

void CaptureEngine::CarryThePictureTo(int64_t chunks) {
    // No further than the capture went by the stop's time: its frames and drops, each a chunk,
    // as counted at the stop (the last frame written again for the drops after it no longer
    // counts as a drop, and is a chunk all the same).
    {
        std::lock_guard lock(writerMutex_);
        chunks = std::min(chunks, writerControl_.chunksAtStop);
    }
    try {
        for (int64_t written = state_.picturesWritten + state_.emptyWritten; written < chunks; ++written) {
            recording_->video->Write(false, nullptr, 0, 1);
            ++state_.emptyWritten;
        }
    } catch (const std::exception&) {
        // The disk is full even so: the picture ends here, and the sound with it.
    }
}

int64_t CaptureEngine::SoundRoom(int64_t frames) const {
    return std::max<int64_t>(0, std::min(frames, soundLimit_ - soundFramesOut_));
}

// Silence goes out in chunks of a second, as sound does: a long gap (a device lost early in a
// long take) needs no large buffer, and no chunk passes what a chunk's size or a segment holds.
void CaptureEngine::WriteSilence(int64_t frames) {
    frames = SoundRoom(frames);
    if (!recording_->audio || frames <= 0) return;
    const avi::WaveFormatEx& format = recording_->audioFormat;
    const int64_t framesPerChunk = std::max<int64_t>(1, format.nSamplesPerSec);
    try {
        // Whole sample frames of every channel, so the stream stays aligned.
        const std::vector<uint8_t> silence(size_t(std::min(frames, framesPerChunk)) * format.nBlockAlign,
                                           format.wBitsPerSample == 8 ? 0x80 : 0);
        while (frames > 0 && !soundFailed_) {
            const int64_t count = std::min(frames, framesPerChunk);
            recording_->audio->Write(true, silence.data(), uint32_t(count * format.nBlockAlign), uint32_t(count));
            audioSamplesWritten_ += count * format.nBlockAlign / (format.wBitsPerSample / 8);
            soundFramesOut_ += count;
            frames -= count;
        }
    } catch (const std::exception& error) {
        SoundWriteFailed(error);
    }
}

// ---- user-interface thread ---------------------------------------------------------------

void CaptureEngine::RecordSingleFrame() {
    if (recordState_ != 2 || !recording_) return;
    {
        // The timer thread reads the state under the same lock, so its ticks never see the
        // moment this frame is recorded: one of them would keep a second frame.
        std::lock_guard lock(captureMutex_);
        state_.captureOnTimer = 0;
        recordState_ = 1;
        CaptureFrameHeld(true);
        recordState_ = 2;
        state_.captureOnTimer = 1;
    }
    host_.RecordStateChanged(2);
    if (takeSound_ && recording_->audio) {
        // A frame's time of silence, where the pause cuts the sound.
        pauseCuts_.lock()->AddSilence(uint32_t(settings_.SoundSampRate / settings_.FPSPlay));
        WakeWriter();
    }
}

void CaptureEngine::SetPaused(bool paused) {
    if (!recording_ || recordState_ != (paused ? 1 : 2)) return;
    {
        // Under the lock the ticks read the state by: every tick not taken yet sees the new
        // one, and the sound is cut at that tick's time.
        std::lock_guard lock(captureMutex_);
        // The ticks due before this moment and not taken yet (a starved timer) belong to the
        // state that ends: dropped frames of the recording, or ticks of the pause.
        TakeTicksDueBy(ElapsedMs(), paused);
        recordState_ = paused ? 2 : 1;
        auto cuts = pauseCuts_.lock();
        if (paused) cuts->Pause();
        else cuts->Resume();
    }
    WakeWriter();
    host_.RecordStateChanged(recordState_);
}

// ---- queues and messages -----------------------------------------------------------------

void CaptureEngine::OnWaveBlock(std::unique_ptr<CWaveBlock> block) {
    if (block->count == 0) return;
    const avi::WaveFormatEx& format = wave_.format();
    const int64_t rate = std::max<uint32_t>(1, format.nSamplesPerSec);
    // The first block after capturing (re)started fixes when its first sample frame was
    // taken, by the moment the device read it at, not by when it arrives here; the blocks
    // after it follow by their sample frames.
    if (block->framesBefore == 0) soundStartMs_ = uint32_t(clock_.MsAt(block->firstFrameTaken));
    block->startMs = soundStartMs_ + uint32_t(block->framesBefore * 1000 / rate);
    soundQueue_.lock()->push_back(std::move(block));
    WakeWriter();
}

void CaptureEngine::QueueMouseClick(unsigned mouseCode) {
    clickQueue_.lock()->push_back({mouseCode, uint32_t(clock_.NowMs())});
    postMessage(handle(), kWmMouseClick, 0, 0);
}

size_t CaptureEngine::pendingClicks() { return clickQueue_.lock()->size(); }

std::deque<CaptureEngine::QueuedClick> CaptureEngine::TakeClicks(Guarded<std::deque<QueuedClick>>& queue,
                                                                 size_t most) {
    auto clicks = queue.lock();
    std::deque<QueuedClick> taken;
    while (!clicks->empty() && taken.size() < most) {
        taken.push_back(clicks->front());
        clicks->pop_front();
    }
    return taken;
}

void CaptureEngine::OnMouseClick() {
    // Clicks while recording start their sounds in the blocks the writer writes next; the
    // others are let go.
    const std::deque<QueuedClick> taken = TakeClicks(clickQueue_, SIZE_MAX);
    if (recordState_ != 1) return;
    auto tracked = trackedClicks_.lock();
    tracked->insert(tracked->end(), taken.begin(), taken.end());
}

void CaptureEngine::OnSingleShot() {
    if (recordState_ == 2) RecordSingleFrame();
}

LResult CaptureEngine::onMessage(Message& message) {
    switch (message.id) {
        case kWmHotKey:
            // Only the capture posts it (too many frames dropped).
            if (message.wParam == kHotKeyStart && recordState_ != 0) {
                if (!finishing_) stoppedOnItsOwn_ = true;
                StopRecordingInBackground();
            }
            break;
        case kWmWriterFailed:
            OnWriterFailed();
            break;
        case kWmWriterFinished:
            OnWriterFinished(uint64_t(message.wParam));
            break;
        case kWmSingleShot:
            OnSingleShot();
            break;
        case kWmMouseClick:
            OnMouseClick();
            break;
        default:
            break;
    }
    return 0;
}
