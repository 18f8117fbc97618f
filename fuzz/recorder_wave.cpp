// The click-sound reader on arbitrary bytes, and the sound it gives mixed into a block the
// way a recording of its bit count mixes it.
#include <cstdint>
#include <vector>

#include "recorder/capture/ClickSound.h"
#include "recorder/capture/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<WaveData> wave = ParseWaveFile(std::vector<uint8_t>(data, data + size));
    if (!wave) return 0;
    const int bits = wave->format.wBitsPerSample;
    if ((bits != 8 && bits != 16) || wave->bytes.size() < size_t(bits / 8)) return 0;
    ClickSound sound;
    sound.data = wave->bytes;
    sound.data.resize(sound.data.size() / (bits / 8) * (bits / 8));
    sound.length = int64_t(sound.data.size()) / (bits / 8);
    sound.position = 0;
    std::vector<uint8_t> block(256 * (bits / 8), 0x80);
    int64_t offset = 0;
    for (int round = 0; round < 4 && sound.position >= 0; ++round)
        MixClickSound(block.data(), 256, bits, sound, offset);
    return 0;
}
