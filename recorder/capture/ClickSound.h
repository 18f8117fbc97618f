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
    bool loaded() const { return !data.empty(); }
};

// Mixes `sound` from its position into `block` (sample values of `bits` bits) from `offset`
// on, value by value whatever the channel count; moves the position and the offset on as a
// sound that ends inside the block leaves them: position −1, offset past the block.
void MixClickSound(uint8_t* block, int64_t blockValues, int bits, ClickSound& sound, int64_t& offset);

class ClickSounds {
public:
    // Loads "<bits>-<rate>d.wav" and "<bits>-<rate>u.wav" from `folder` at `volume` percent
    // (below 2: none). A file that is missing, not PCM, or of other bits a sample leaves its
    // click silent.
    void Load(const std::string& folder, int bits, int sampleRate, int volume);
    void Free();
    // A mouse-message code: a button going down restarts the down sound, going up the up one.
    void Track(unsigned mouseCode);
    // Mixes both sounds into a block of `values` sample values.
    void Mix(uint8_t* block, int64_t values);

    ClickSound down, up;

private:
    int bits_ = 16;
};

// The file name of a click sound: "%d-%dd.wav" or "%d-%du.wav".
std::string ClickSoundFileName(int bits, int sampleRate, bool down);
