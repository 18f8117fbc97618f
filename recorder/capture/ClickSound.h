#pragma once
// The click sounds mixed into recorded sound: one sound for a button going down and one for
// it going up, each with its play position (−1 while silent). Loaded at the start of a
// recording in the recording's own sample format; the user-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

struct ClickSound {
    std::vector<uint8_t> data;  // samples in the recording's format
    int64_t length = 0;         // sample values
    int64_t position = -1;      // next sample value to mix; −1 while not playing
    bool timed = false;         // started by a click at clickMs, not yet mixed
    uint32_t clickMs = 0;
    bool loaded() const { return !data.empty(); }
};

// Mixes `sound` from its position into `block` (sample values of `bits` bits) from `offset`
// on, value by value whatever the channel count; moves the position and the offset on as a
// sound that ends inside the block leaves them: position −1, offset past the block.
void MixClickSound(uint8_t* block, int64_t blockValues, int bits, ClickSound& sound, int64_t& offset);

// Where a captured block lies in time: the capture clock's time of its first sample frame,
// sample frames a millisecond, and values a frame (the channels).
struct BlockTime {
    uint32_t startMs = 0;
    double framesPerMs = 0;
    int channels = 1;
};

class ClickSounds {
public:
    // Loads "<bits>-<rate>d.wav" and "<bits>-<rate>u.wav" from `folder` at `volume` percent
    // (below 2: none). A file that is missing, not PCM, or of other bits a sample leaves its
    // click silent.
    void Load(const std::string& folder, int bits, int sampleRate, int volume);
    void Free();
    // A mouse-message code: a button going down restarts the down sound, going up the up one.
    // With the click's time, the sound starts where the click lies in the block that holds
    // it (see Mix); without, at the start of the next block.
    void Track(unsigned mouseCode);
    void Track(unsigned mouseCode, uint32_t clickMs);
    // Mixes both sounds into a block of `values` sample values. With the block's time, a
    // sound whose click lies past the block waits for a later block, and one whose click lies
    // inside starts at the click's sample frame.
    void Mix(uint8_t* block, int64_t values, const BlockTime* time = nullptr);

    ClickSound down, up;

private:
    void MixOne(ClickSound& sound, uint8_t* block, int64_t values, const BlockTime* time, int64_t& offset);

    int bits_ = 16;
};

// The file name of a click sound: "%d-%dd.wav" or "%d-%du.wav".
std::string ClickSoundFileName(int bits, int sampleRate, bool down);
