#pragma once
// The read-only data of the built-in effects: where the data tree lies and how its fixed-size
// tables (palettes, the dust atlas, the glyph table) are read.
//
// Threads: any thread; no state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The installation's data folder, with its trailing '/': "<installation root>/data/".
std::string DefaultEffectDataFolder();

// Reads exactly `size` bytes from the file. A missing, unreadable or short file gives false
// and a log line naming the effect and the file; a longer file is read up to `size`.
bool ReadEffectTable(const std::string& effectName, const std::string& path, size_t size, std::vector<uint8_t>& bytes);
