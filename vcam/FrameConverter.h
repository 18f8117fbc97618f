#pragma once
// Converts the channel's frames (B,G,R, rows bottom-up and padded to 4) into top-down YUYV
// of the output's size, scaling when the sizes differ. Keeps its work buffers between
// frames. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

class FrameConverter {
public:
    // Bytes of a YUYV frame; the width must be even.
    static size_t YuyvSize(int width, int height) { return static_cast<size_t>(width) * 2 * static_cast<size_t>(height); }

    // `yuyv` holds YuyvSize(outWidth, outHeight) bytes; outWidth is even. False when a size
    // is not positive, outWidth is odd or the stride is shorter than a row.
    bool Convert(const uint8_t* bgr, int width, int height, int stride, uint8_t* yuyv, int outWidth, int outHeight);

private:
    void ConvertInStrips(const uint8_t* bgr, int width, int height, int stride, uint8_t* yuyv);

    std::vector<uint8_t> argb_;
    std::vector<uint8_t> scaled_;
};
