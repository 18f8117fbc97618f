#include "recorder/capture/ClickSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/DiagnosticLog.h"
#include "recorder/capture/CaptureMessages.h"
#include "recorder/capture/WaveFile.h"

namespace {

void ScaleSamples(std::vector<uint8_t>& data, int bits, int volume) {
    if (bits == 16) {
        for (size_t i = 0; i + 1 < data.size(); i += 2) {
            int16_t sample;
            std::memcpy(&sample, &data[i], 2);
            sample = int16_t(int(volume / 100.0 * sample + 0.5));
            std::memcpy(&data[i], &sample, 2);
        }
    } else {
        for (uint8_t& b : data) b = uint8_t((int((b - 128) * volume / 100 + 0.5) + 128) % 256);
    }
}

ClickSound LoadOne(const std::string& path, int bits, int volume) {
    ClickSound sound;
    std::optional<WaveData> wave = LoadWaveFile(path);
    if (!wave || wave->bytes.empty()) return sound;
    if (wave->format.wBitsPerSample != bits) {
        platform::LogLine(0, "Zorvex2: the click sound %s has %d bits a sample, not %d; it stays silent\n", path.c_str(),
                          wave->format.wBitsPerSample, bits);
        return sound;
    }
    sound.data = std::move(wave->bytes);
    sound.data.resize(sound.data.size() / (bits / 8) * (bits / 8));
    if (volume != 100) ScaleSamples(sound.data, bits, volume);
    sound.length = int64_t(sound.data.size()) / (bits / 8);
    return sound;
}

}  // namespace

std::string ClickSoundFileName(int bits, int sampleRate, bool down) {
    return std::to_string(bits) + "-" + std::to_string(sampleRate) + (down ? "d" : "u") + ".wav";
}

void MixClickSound(uint8_t* block, int64_t blockValues, int bits, ClickSound& sound, int64_t& offset) {
    int64_t index = offset;
    for (; index < blockValues; ++index) {
        if (sound.position >= sound.length) {
            sound.position = -1;
            offset = index + 10 * sound.length;
            return;
        }
        if (bits == 16) {
            int16_t sample, click;
            std::memcpy(&sample, block + 2 * index, 2);
            std::memcpy(&click, sound.data.data() + 2 * sound.position, 2);
            const int sum = int(click) + sample;
            const int16_t stored = int16_t(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
            std::memcpy(block + 2 * index, &stored, 2);
        } else {
            const int sum = int(sound.data[sound.position]) + block[index] - 128;
            block[index] = uint8_t(sum < 0 ? 0 : sum > 255 ? 255 : sum);
        }
        ++sound.position;
    }
    if (sound.position < sound.length) {
        offset = 0;
    } else {
        sound.position = -1;
        offset = blockValues + 10 * sound.length;
    }
}

void ClickSounds::Load(const std::string& folder, int bits, int sampleRate, int volume) {
    Free();
    bits_ = bits;
    if (volume < 2) return;
    down = LoadOne(folder + "/" + ClickSoundFileName(bits, sampleRate, true), bits, volume);
    up = LoadOne(folder + "/" + ClickSoundFileName(bits, sampleRate, false), bits, volume);
}

void ClickSounds::Free() {
    down = ClickSound{};
    up = ClickSound{};
}

namespace {

ClickSound* SoundOf(unsigned mouseCode, ClickSound& down, ClickSound& up) {
    using namespace capture;
    switch (mouseCode) {
        case kLButtonDown:
        case kRButtonDown:
        case kNcLButtonDown:
        case kNcRButtonDown:
            return down.loaded() ? &down : nullptr;
        case kLButtonUp:
        case kRButtonUp:
        case kNcLButtonUp:
        case kNcRButtonUp:
            return up.loaded() ? &up : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

void ClickSounds::Track(unsigned mouseCode) {
    if (ClickSound* sound = SoundOf(mouseCode, down, up)) {
        sound->position = 0;
        sound->timed = false;
    }
}

void ClickSounds::Track(unsigned mouseCode, uint32_t clickMs) {
    if (ClickSound* sound = SoundOf(mouseCode, down, up)) {
        sound->position = 0;
        sound->timed = true;
        sound->clickMs = clickMs;
    }
}

void ClickSounds::MixOne(ClickSound& sound, uint8_t* block, int64_t values, const BlockTime* time, int64_t& offset) {
    if (sound.position < 0) return;
    if (sound.timed && time) {
        // The click's sample frame in the block (wrap-safe milliseconds); before the block: 0.
        const double frames = double(int32_t(sound.clickMs - time->startMs)) * time->framesPerMs;
        const int64_t at = std::max<int64_t>(0, int64_t(std::floor(frames)) * time->channels);
        if (at >= values) return;
        offset = std::max(offset, at);
    }
    sound.timed = false;
    MixClickSound(block, values, bits_, sound, offset);
}

void ClickSounds::Mix(uint8_t* block, int64_t values, const BlockTime* time) {
    int64_t offset = 0;
    MixOne(down, block, values, time, offset);
    MixOne(up, block, values, time, offset);
}
