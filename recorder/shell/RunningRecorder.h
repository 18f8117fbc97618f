#pragma once
// A recorder that already runs, as a second process sees it: its button captions (which
// tell its state), the commands it takes and its window. The D-Bus link is the real one;
// tests give their own. The caller's thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

class RunningRecorder {
public:
    virtual ~RunningRecorder() = default;
    // The Start/Stop and Pause captions; nullopt when it did not answer in time.
    virtual std::optional<std::array<std::string, 2>> Captions() = 0;
    // WM_COMMAND `command` with `lParam`; `wait`: returns once it was carried out (1005,
    // 1006). False when it did not answer in time.
    virtual bool Command(uint32_t command, uint64_t lParam, bool wait) = 0;
    virtual bool ShowWindow(int showCommand) = 0;
};

// The state its captions tell: 1 idle, 2 recording, 3 paused.
int StateFromCaptions(const std::array<std::string, 2>& captions);
