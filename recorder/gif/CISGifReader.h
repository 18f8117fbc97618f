#pragma once
// Decodes the first image of a GIF file into 8-bit palette indices. Reads are bounded by
// the source; sizes are computed in 64 bits. The calling thread only.
#include <cstdint>

#include "recorder/gif/CISIO.h"

namespace ImgSource {

class CISGifReader {
public:
    static constexpr uint32_t kPackedBitmap = 2;  // return a packed bitmap: header, colours, rows bottom-up
    static constexpr uint32_t kPadRows = 8;       // rows padded to 4 bytes

    struct Result {
        void* block = nullptr;  // owned by the caller
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t transparentIndex = -1;
        uint32_t error = 0;
    };

    // `palette` (1024 bytes: blue, green, red, alpha × 256) may be null; with kPackedBitmap
    // the colours go into the block instead.
    static Result Read(CISIO& source, uint32_t flags, uint8_t* palette);
};

}  // namespace ImgSource
