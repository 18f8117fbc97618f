#pragma once
// A solid brush or the null (hollow) brush. Any thread.
#include "platform/paint/ColorRef.h"

constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;

struct Brush {
    int style = BS_SOLID;
    COLORREF colour = 0xFFFFFF;
    static constexpr Brush Solid(COLORREF colour) { return Brush{BS_SOLID, colour}; }
    static constexpr Brush Null() { return Brush{BS_NULL, 0}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};
