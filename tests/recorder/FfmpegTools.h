#pragma once
// The independent readers of the AVI tests: ffprobe and ffmpeg run as programs.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// "key=value" lines of ffprobe -show_entries for the first stream of a kind ("v" or "a").
std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& kind,
                                               bool countFrames = false);
// Every packet of the first video stream: pts and size.
struct ProbedPacket {
    int64_t pts;
    uint32_t size;
};
std::vector<ProbedPacket> ProbeVideoPackets(const std::string& path);
// Runs ffmpeg with `arguments` writing to stdout; the bytes it wrote (empty on failure).
std::vector<uint8_t> FfmpegOutput(const std::string& arguments);
