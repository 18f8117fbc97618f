#pragma once
// A recorder that already runs, as a second process sees it: its button captions (which
// tell its state; a take whose file is being finished still shows as recording), the
// commands it takes, its stop and its window. The D-Bus link is the real one;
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
    // Stops its recording (or joins the stop under way) and waits until the take is in its
    // file: an empty text then; else why the file could not be finished. With nothing being
    // recorded, why the last take ended on its own in failure when no stop has told it yet,
    // else an empty text. nullopt when it did not answer within kStopWaitMs.
    virtual std::optional<std::string> Stop() = 0;
    // Whether a stopped take's file is being finished (the captions say recording then);
    // nullopt when it did not answer in time.
    virtual std::optional<bool> Finishing() = 0;
    // An idle recorder starts a take, one finishing its last take starts it once that file is
    // whole, one that records already goes on; answered once the take has its first picture:
    // an empty text, else why it did not start or ended before its first picture. nullopt
    // when it did not answer within kRecordWaitMs.
    virtual std::optional<std::string> Record() = 0;
    // An idle recorder opens its file in the user's player: an empty text, else why it cannot
    // (the file is not there, or no program to open it was found). nullopt when it did not
    // answer in time.
    virtual std::optional<std::string> Play() = 0;
    // An idle recorder starts a take paused, a recording one pauses, a paused one stays so:
    // an empty text, else why the take did not start (or there is none: the last take's file
    // is being finished). nullopt when it did not answer in time.
    virtual std::optional<std::string> Pause() = 0;

    static constexpr int kStopWaitMs = 60000;
    // The last take's finishing (a minute at most) and the new take's first picture.
    static constexpr int kRecordWaitMs = 2 * kStopWaitMs;
};

// The state its captions tell: 1 idle, 2 recording, 3 paused.
int StateFromCaptions(const std::array<std::string, 2>& captions);
