#pragma once
// Plays a video file for the background replacement: the file's video stream decoded to
// B,G,R at the file's own speed, the latest frame kept, the file started again from its
// beginning when it ends. Sound is not decoded.
//
// Threads: Open, Close, GetWidth, GetHeight and GetFrame are called by one thread at a time
// (the library's caller serialises them). GStreamer's streaming thread only hands over the
// latest sample, under the reader's own lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimmet {

class CVideoFileReader {
public:
    // How long Open waits for the file's first frame (and so its size).
    static constexpr int kOpenTimeoutMs = 5000;

    CVideoFileReader();
    ~CVideoFileReader();
    CVideoFileReader(const CVideoFileReader&) = delete;
    CVideoFileReader& operator=(const CVideoFileReader&) = delete;

    // Starts playing `path`; initialises GStreamer first when the host program has not. True
    // once the first frame arrived within kOpenTimeoutMs; false (nothing left running) for a
    // missing, unreadable or soundless-only file.
    bool Open(const std::string& path);
    // Stops playing; the reader can be opened again.
    void Close();
    bool IsRunning() const { return running_; }
    // The size of the video's frames; 0 when not running.
    int GetWidth() const;
    int GetHeight() const;
    // The latest frame as width × height packed B,G,R rows, the bottom row first; empty when
    // not running or no frame has arrived yet. Reaching the end of the file starts it again.
    std::vector<uint8_t> GetFrame();

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    bool running_ = false;
};

}  // namespace glimmet
