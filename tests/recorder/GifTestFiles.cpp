#include "tests/recorder/GifTestFiles.h"

#include <algorithm>

namespace {

class BitWriter {
public:
    void Put(uint32_t code, int bits) {
        buffer_ |= code << count_;
        count_ += bits;
        while (count_ >= 8) {
            bytes.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0) bytes.push_back(uint8_t(buffer_));
        buffer_ = 0;
        count_ = 0;
    }
    std::vector<uint8_t> bytes;

private:
    uint32_t buffer_ = 0;
    int count_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

int Log2(uint32_t colours) {
    int bits = 1;
    while ((1u << bits) < colours) ++bits;
    return bits;
}

void PutTable(std::vector<uint8_t>& out, uint32_t colours) {
    for (uint32_t i = 0; i < colours; ++i) {
        uint8_t r, g, b;
        GifTestColour(i, r, g, b);
        out.insert(out.end(), {r, g, b});
    }
}

}  // namespace

void GifTestColour(uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = uint8_t(index * 37 + 11);
    green = uint8_t(index * 91 + 3);
    blue = uint8_t(255 - index * 13);
}

std::vector<uint8_t> MakeGif(const GifRecipe& recipe) {
    const int tableBits = Log2(recipe.colours);
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, recipe.width);
    Put16(out, recipe.height);
    out.push_back(recipe.localTable ? 0x00 : uint8_t(0x80 | (tableBits - 1)));
    out.push_back(0);
    out.push_back(0);
    if (!recipe.localTable) PutTable(out, 1u << tableBits);
    if (recipe.transparentIndex >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, uint8_t(recipe.transparentIndex), 0});
    out.insert(out.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});  // a comment to skip
    out.push_back(0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, recipe.width);
    Put16(out, recipe.height);
    out.push_back(uint8_t((recipe.interlaced ? 0x40 : 0) | (recipe.localTable ? 0x80 | (tableBits - 1) : 0)));
    if (recipe.localTable) PutTable(out, 1u << tableBits);

    // Rows in the order the file holds them.
    std::vector<uint32_t> rows;
    if (recipe.interlaced) {
        for (uint32_t start : {0u, 4u, 2u, 1u})
            for (uint32_t y = start; y < recipe.height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                rows.push_back(y);
    } else {
        for (uint32_t y = 0; y < recipe.height; ++y) rows.push_back(y);
    }

    const int minimum = 8;
    const uint32_t clear = 1u << minimum;
    BitWriter bits;
    uint32_t sinceClear = 0;
    bits.Put(clear, minimum + 1);
    for (uint32_t y : rows)
        for (uint32_t x = 0; x < recipe.width; ++x) {
            if (sinceClear == 250) {
                bits.Put(clear, minimum + 1);
                sinceClear = 0;
            }
            bits.Put(recipe.pixels[size_t(y) * recipe.width + x], minimum + 1);
            ++sinceClear;
        }
    bits.Put(clear + 1, minimum + 1);
    bits.Finish();

    out.push_back(minimum);
    for (size_t at = 0; at < bits.bytes.size(); at += 255) {
        size_t n = std::min<size_t>(255, bits.bytes.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), bits.bytes.begin() + std::ptrdiff_t(at), bits.bytes.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}
