#pragma once
// The frames of a video file (the virtual camera's Y4M) as packed top-down R,G,B, decoded by
// FFmpeg, and its geometry as ffprobe reads it.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb8 {
    int r, g, b;
};

struct Recording {
    int width = 0, height = 0;
    int frames = 0;  // in the file
    int every = 1;   // frame i of `rgb` is frame i × every of the file
    std::vector<uint8_t> rgb;

    // Decodes frames 0, every, 2 × every, ... (a long recording need not fit in memory whole).
    explicit Recording(const std::string& path, int every = 1);
    // How many frames `rgb` holds.
    int Decoded() const;
    // Pixel (x, y from the top) of decoded frame `frame`.
    Rgb8 Pixel(int frame, int x, int y) const;
    // The largest difference of one channel between that pixel and the colour.
    int Distance(int frame, int x, int y, Rgb8 colour) const;
    // The same, largest over a few points spread over the frame: for a frame of one colour.
    int Distance(int frame, uint8_t r, uint8_t g, uint8_t b) const;
};

}  // namespace testsupport
