#pragma once
// A pen as a Windows logical pen describes it. Any thread.
#include "platform/paint/ColorRef.h"

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

struct Pen {
    int style = PS_SOLID;
    int width = 1;  // 0 and 1 are both one pixel
    COLORREF colour = 0;
    friend bool operator==(const Pen&, const Pen&) = default;
};
