#pragma once
// The graph pool as a playlist and its items see it: the run state, volume, end and failure
// marks, length and position of the graph kept under a key (a movie's graph key or a camera's
// name). Times in milliseconds, volumes in hundredths of a decibel (-10000 .. 0).
//
// Threads: SetInputState, SetInputVolume, ResetInputEnded and SetInputPosition on the GUI
// thread; the others on any thread.
#include <cstdint>
#include <string>

class IPlaylistInputs {
public:
    // state: 0 stop, 1 pause, 2 run.
    virtual bool SetInputState(const std::string& key, int state) = 0;
    // Non-zero when the graph took the level.
    virtual int SetInputVolume(const std::string& key, int level) = 0;
    virtual bool IsInputEnded(const std::string& key) = 0;
    virtual int ResetInputEnded(const std::string& key) = 0;
    virtual bool IsInputFailed(const std::string& key) = 0;
    // 0 when the pool holds no graph under the key.
    virtual int64_t GetInputDuration(const std::string& key) = 0;
    virtual int64_t GetInputPosition(const std::string& key) = 0;
    virtual int SetInputPosition(const std::string& key, int64_t milliseconds) = 0;

protected:
    ~IPlaylistInputs() = default;
};
