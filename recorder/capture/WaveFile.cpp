#include "recorder/capture/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/SafeFile.h"

namespace {

constexpr size_t kMaxWaveBytes = 64u << 20;  // click sounds are short; larger files are refused

uint32_t ReadU32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

}  // namespace

std::optional<WaveData> ParseWaveFile(const std::vector<uint8_t>& file) {
    if (file.size() < 12 || ReadU32(file.data()) != avi::FourCC("RIFF") || ReadU32(file.data() + 8) != avi::FourCC("WAVE"))
        return std::nullopt;
    const uint64_t formEnd = std::min<uint64_t>(file.size(), 8 + uint64_t(ReadU32(file.data() + 4)));
    WaveData wave;
    bool haveFormat = false;
    for (uint64_t position = 12; position + 8 <= formEnd;) {
        const uint32_t id = ReadU32(file.data() + position), size = ReadU32(file.data() + position + 4);
        const uint64_t body = position + 8;
        if (body + size > formEnd) return std::nullopt;  // a chunk reaching past the file
        if (id == avi::FourCC("fmt ")) {
            if (size < 16) return std::nullopt;
            std::memcpy(&wave.format, file.data() + body, std::min<size_t>(size, sizeof(wave.format)));
            if (wave.format.wFormatTag != avi::kWaveFormatPcm) return std::nullopt;
            haveFormat = true;
        } else if (id == avi::FourCC("data")) {
            if (!haveFormat) return std::nullopt;
            wave.bytes.assign(file.begin() + body, file.begin() + body + size);
            return wave;
        }
        position = body + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<WaveData> LoadWaveFile(const std::string& path) {
    std::string contents;
    if (!platform::ReadWholeFile(path, contents, kMaxWaveBytes)) return std::nullopt;
    return ParseWaveFile(std::vector<uint8_t>(contents.begin(), contents.end()));
}
