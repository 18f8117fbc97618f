#pragma once
// Writes AVI files for the tests through the writer, the way the recorder drives it: a video
// stream (raw bottom-up BGR frames or ready packets) and optionally a 16-bit stereo PCM
// stream, one audio block after every frame. Keeps what was written for comparison.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "recorder/avi/SampleFileIO.h"

struct AviRecipe {
    int width = 64;
    int height = 48;
    int frames = 30;
    uint32_t rate = 10000;  // frames per second × 1000 over a scale of 1000
    uint32_t scale = 1000;
    bool audio = true;
    uint32_t audioBytesPerFrame = 8820;  // 0.1 s of 22050 Hz stereo
    std::set<int> droppedFrames;         // written as empty chunks
    uint32_t firstSegmentLimit = 0;      // 0: the writer's own
    uint32_t laterSegmentLimit = 0;
    SampleFileIO::Holes holes = SampleFileIO::Holes::Never;
    // Packets of a compressed stream ("MJPG"); empty: raw frames made by frameContent.
    std::vector<std::vector<uint8_t>> packets;
    // Fills one raw frame (bottom-up rows); default: a pattern that differs per frame.
    std::function<void(int frame, std::vector<uint8_t>& bytes)> frameContent;
    bool keepFrames = true;  // false: only the sizes are kept (files of gigabytes)
    bool crashInsteadOfFinalize = false;  // _exit(0) with the file unfinished (forked child only)
    std::set<int> progressAfter;          // StoreProgress once these many frames were written
};

struct WrittenAvi {
    std::vector<uint32_t> frameSizes;          // 0 for a dropped frame
    std::vector<std::vector<uint8_t>> frames;  // as handed to the writer, when kept
    std::vector<uint8_t> audio;                // all audio bytes in order
    uint64_t bytesStored = 0;                  // what reached the file system
};

WrittenAvi WriteTestAvi(const std::string& path, const AviRecipe& recipe);
uint32_t RawStride(int width);
