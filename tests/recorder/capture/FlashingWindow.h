#pragma once
// An X client for the sound tests: a window at a place on the screen that a thread of its own
// turns from black to white and back at every period, from a given time on, so a recording
// shows the flashes at known moments. Numbered, the n-th change (from 1, at most 31) also sets
// the green channel to 8 n, so a recording tells which flash it shows. A thread starved on a
// busy machine changes the window late: it keeps when each change was really made.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Guarded.h"

struct _XDisplay;

class FlashingWindow {
public:
    // Black until `first`, then white, black, ... every `period`. The test's own thread.
    FlashingWindow(int x, int y, int width, int height, std::chrono::steady_clock::time_point first,
                   std::chrono::milliseconds period, bool numbered = false);
    ~FlashingWindow();
    FlashingWindow(const FlashingWindow&) = delete;
    FlashingWindow& operator=(const FlashingWindow&) = delete;
    bool shown() const { return window_ != 0; }

    // When the n-th change (from 1) went to the screen: between the request and the server's
    // answer that it was done. Any thread.
    struct Change {
        std::chrono::steady_clock::time_point asked, done;
    };
    std::vector<Change> changes() { return *changes_.lock(); }

private:
    void Run(std::chrono::steady_clock::time_point first, std::chrono::milliseconds period, bool numbered);
    void Fill(unsigned long pixel);

    _XDisplay* display_ = nullptr;  // the thread's once it runs
    unsigned long window_ = 0;
    std::atomic<bool> stop_{false};
    Guarded<std::vector<Change>> changes_;
    std::thread thread_;
};
