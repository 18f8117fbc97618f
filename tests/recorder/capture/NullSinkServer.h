#pragma once
// The test's own PulseAudio with one null sink: the default sink, whose monitor is the default
// source (which ALSA's pulse plugin serves as "default"). It starts with the object and is
// ended when the object goes. Used from the test's thread only.
#include <chrono>
#include <string>

#include "tests/recorder/capture/BackgroundProgram.h"

class NullSinkServer {
public:
    explicit NullSinkServer(const std::string& sink);

    // True when the server answered within 10 s and took the sink and its monitor as defaults.
    bool ready() const { return ready_; }
    // Waits until the sink plays exactly one stream, the test's player: a capture started
    // before that hears silence first, or gets its first sound late. False after `timeout`.
    bool WaitUntilOnePlayerPlays(std::chrono::milliseconds timeout) const;
    // Waits until no stream plays into the sink: a player that ended may be listed for a
    // moment. False after `timeout`.
    bool WaitUntilNothingPlays(std::chrono::milliseconds timeout) const;
    // Waits until nothing records from the sink's monitor: a capture that ended may be listed
    // for a moment. False after `timeout`.
    bool WaitUntilNothingRecords(std::chrono::milliseconds timeout) const;
    // The server stops answering (SIGSTOP), or answers again.
    void Freeze(bool frozen) const { server_.Freeze(frozen); }

private:
    std::string sink_;
    BackgroundProgram server_;
    bool ready_ = false;
};
