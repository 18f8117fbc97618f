#pragma once
// A true-colour TGA picture (image types 2, uncompressed, and 10, run-length) of 24 or 32 bits,
// decoded from the file's bytes into R,G,B(,A) pixels, rows in the file's order (the reader
// assumes a bottom-left origin, so the first row is the bottom one). No colour maps, no
// grey pictures. Decoding needs no OpenGL context, so the texture loader and the fuzz target
// share it.
//
// Threads: an object is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TgaImage {
public:
    static constexpr size_t kHeaderSize = 18;
    // Run-length pictures above this many pixels are refused before anything is allocated
    // (uncompressed ones must fit the bytes given).
    static constexpr int64_t kMaxPixels = 60'000'000;
    // Files above this size are not read at all.
    static constexpr int64_t kMaxFileBytes = kMaxPixels * 4 + 65536;

    // Decodes a whole file's bytes; false for another image type, a size of 0, a depth other
    // than 24 or 32, short data, a run that stores more pixels than the picture holds, or a
    // picture too large. The header's width, height and depth are kept even on failure.
    bool Decode(const uint8_t* bytes, size_t size);
    // Reads and decodes a file.
    bool Load(const std::string& path);

    int width() const { return width_; }
    int height() const { return height_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    bool HeaderRead() const { return width_ > 0 || height_ > 0 || bitsPerPixel_ > 0; }
    // width × height × bitsPerPixel / 8 bytes, R,G,B(,A); empty unless decoded.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& pixels() { return pixels_; }

private:
    bool DecodeRunLength(const uint8_t* data, size_t size, size_t pixelCount, int pixelBytes);

    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    std::vector<uint8_t> pixels_;
};
