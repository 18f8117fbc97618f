#pragma once
// A decoded picture as a movie graph delivers it: 8-bit 4:2:0 planes (Y, then U and V of half
// the width and height, rounded up), rows top-down, and how its colours are coded. The planes
// belong to whoever hands them out, for as long as they say.
#include <cstdint>

#include "app/Frame.h"

struct YuvPlanes {
    enum class Matrix { kBt601, kBt709, kBt2020 };

    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0;
    int width = 0;
    int height = 0;
    // The size the picture was decoded at, before the graph scaled it (0 x 0: not scaled).
    int sourceWidth = 0;
    int sourceHeight = 0;
    Matrix matrix = Matrix::kBt601;
    bool fullRange = false;

    bool empty() const { return !y || !u || !v || width <= 0 || height <= 0; }
    // Converts the picture to B,G,R into `target` (rows bottom-up), its bottom-left corner at
    // column `left` of memory row `bottom`, in one pass. The picture must fit there.
    void ConvertInto(const FrameView& target, int left, int bottom) const;
};
