#pragma once
// What the recording tests share: running the event loop for a while, and reading back and
// checking the files a recording wrote.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "recorder/capture/TakeSideFile.h"
#include "recorder/settings/RecorderSettings.h"

// The names in a folder: what a take leaves there beside itself (no reserve, no temporary file).
std::set<std::string> FolderListing(const std::string& folder);
// Runs the test thread's event loop (where the engine's messages are handled) for a while.
void RunEventsFor(int milliseconds);
// The video chunks of a file, in order: their data (empty for a dropped frame).
std::vector<std::vector<uint8_t>> VideoChunks(const std::string& path);
// The bytes of every audio chunk, in order.
std::vector<uint8_t> AudioBytes(const std::string& path);
// Checks what every file must hold: a clean structure, and ffprobe's counts of chunks
// (nb_frames) and of decodable, non-empty ones (-count_frames) matching the chunks.
void CheckFile(const std::string& path);
// Settings for a silent, uncompressed take of an area of the screen into `path`, its file
// name never numbered.
void SetUncompressedArea(RecorderSettings& settings, int x, int y, int width, int height, const std::string& path);
// A side file that a take killed while it ran left beside `takePath`: made by a process that
// writes `bytes` into it (a reserve is filled first) and ends at once, no clean-up run. Its
// name in the folder; empty when it could not be made.
std::string SideFileOfAKilledTake(const std::string& takePath, TakeSideFile::Kind kind, const std::string& bytes = {});
