#pragma once
// The stretches of a recording's time that pauses leave out of the file, for the sound. The
// video leaves out the ticks that find the recording paused; the sound leaves out those
// ticks' time, from the first tick left out to the first tick kept again, so both streams are
// cut at the same instants and stay in step however often the recording is paused. A single
// frame taken while paused puts its silence into the pause's cut.
//
// Times are milliseconds after the recording's start; tick n is due at n × msPerFrame, and
// the file's time 0 is tick 1's. Sample frames are counted from the first one captured,
// which was taken at `originMs`.
//
// Not thread-safe: the engine holds it guarded. The timer thread reports the ticks it took,
// the user-interface thread pauses, resumes and adds silence, the writer asks what to do.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class PauseCuts {
public:
    // What the writer does with the sound from a sample frame on: write or drop it up to
    // sample frame `until`, or hold it until the pause is over. `silence` sample frames of
    // silence go in first.
    struct Step {
        enum Kind { kWrite, kDrop, kHold } kind = kWrite;
        int64_t until = std::numeric_limits<int64_t>::max();
        uint32_t silence = 0;
    };

    // A new recording, started paused or not.
    void Reset(double msPerFrame, bool paused);
    // The timer thread took tick `tick`: it and the ticks before it have read the record state.
    void TickTaken(int64_t tick) { nextTick_ = tick + 1; }
    // The record state changed to paused or back: every tick not taken yet reads the new state.
    void Pause();
    void Resume();
    // A single frame while paused: its silence goes where the pause cuts the sound.
    void AddSilence(uint32_t frames);
    // The stop, at `stopMs`: a pause still open lasts to the end, and the sound taken from
    // then on is dropped.
    void End(double stopMs);

    // What to do from sample frame `frame` on, at `framesPerMs` sample frames a millisecond.
    Step Next(int64_t frame, double originMs, double framesPerMs);
    // Where the sample frame taken at `ms` lies in the file, in milliseconds, with what
    // pauses left out before it.
    double FileMs(double ms) const;
    // The silence of every cut not written yet (the stop, when no sound reached the cuts).
    uint32_t TakeAllSilence();
    // The sample frames of sound the take holds at the stop: its time from the start, less
    // what pauses left out, and the single frames' silence.
    int64_t FramesToTheEnd(double framesPerMs) const;

private:
    struct Cut {
        double fromMs = 0;  // the first tick left out
        double toMs = std::numeric_limits<double>::infinity();  // the first tick kept again
        bool open = true;
        uint32_t silence = 0;  // sample frames of silence not written yet
    };
    double TickMs(int64_t tick) const { return double(tick) * msPerFrame_; }
    // Next, as the pauses alone have it.
    Step NextInCuts(int64_t frame, double originMs, double framesPerMs);

    double msPerFrame_ = 100;
    int64_t nextTick_ = 1;
    std::vector<Cut> cuts_;
    size_t writerCut_ = 0;  // the first cut the writer has not passed
    double endMs_ = std::numeric_limits<double>::infinity();  // the stop's, once it is known
    uint64_t silenceAdded_ = 0;  // sample frames, in all cuts
};
