#pragma once
// Small GIF files made by hand for the decoder's tests and fuzz seeds: literal LZW codes
// with a clear code often enough that codes stay 9 bits wide.
#include <cstdint>
#include <vector>

struct GifRecipe {
    uint32_t width = 10;
    uint32_t height = 3;
    std::vector<uint8_t> pixels;  // width × height indices, top row first
    uint32_t colours = 256;       // a power of two, 2..256
    int transparentIndex = -1;
    bool interlaced = false;
    bool localTable = false;      // the colours in the image's own table, none for the screen
};

std::vector<uint8_t> MakeGif(const GifRecipe& recipe);
// The colour of index i in MakeGif's tables.
void GifTestColour(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
