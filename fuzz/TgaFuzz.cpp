// The texture loader's TGA reader on arbitrary file contents: no crash, no read past the
// input, no allocation the input's size does not justify, and a decoded picture always holds
// exactly width x height pixels of its depth.
#include <cstdint>
#include <cstdlib>

#include "effects/TgaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TgaImage image;
    if (image.Decode(data, size)) {
        const size_t expected = size_t(image.width()) * size_t(image.height()) * size_t(image.bitsPerPixel() / 8);
        if (image.pixels().size() != expected || expected == 0) std::abort();
    } else if (!image.pixels().empty()) {
        std::abort();
    }
    return 0;
}
