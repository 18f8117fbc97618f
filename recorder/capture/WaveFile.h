#pragma once
// Reads a PCM WAVE file (a click sound): the "fmt " record and the "data" bytes. Chunks are
// bounded by the file, at most the record's 18 bytes of "fmt " are read, and only PCM is
// taken. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recorder/avi/AviFormat.h"

struct WaveData {
    avi::WaveFormatEx format;
    std::vector<uint8_t> bytes;
};

// The sound in `file` (the whole file's bytes); nothing when it is not a PCM WAVE file.
std::optional<WaveData> ParseWaveFile(const std::vector<uint8_t>& file);
// The sound in the file at `path`; nothing when it cannot be read or is not PCM WAVE.
std::optional<WaveData> LoadWaveFile(const std::string& path);
