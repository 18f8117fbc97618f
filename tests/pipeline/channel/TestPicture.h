#pragma once
// A picture whose orientation shows: red top-left quarter, blue bottom-right quarter, grey
// elsewhere, at a width that is not a multiple of 4. Checked at the centres of those quarters.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Frame.h"

namespace channeltest {

struct Rgb {
    int r, g, b;
};
inline constexpr Rgb kTopLeft{220, 40, 40};
inline constexpr Rgb kBottomRight{40, 40, 220};
inline constexpr Rgb kElsewhere{128, 128, 128};
inline constexpr int kPictureWidth = 90;
inline constexpr int kPictureHeight = 60;

// As the channel holds it: B,G,R with the bottom row first.
inline Frame MakeTestPicture(int width = kPictureWidth, int height = kPictureHeight) {
    Frame frame(width, height);
    for (int top = 0; top < height; ++top) {
        for (int x = 0; x < width; ++x) {
            const bool upper = top < height / 2, left = x < width / 2;
            const Rgb c = upper && left ? kTopLeft : !upper && !left ? kBottomRight : kElsewhere;
            uint8_t* p = frame.view().pixel(x, height - 1 - top);
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
        }
    }
    return frame;
}

// Largest difference of a channel between the pixel (x, y from the top) of a top-down RGB24
// picture and the expected colour.
inline int ColourDistance(const std::vector<uint8_t>& rgb, int width, int x, int y, Rgb expected) {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return std::max({std::abs(p[0] - expected.r), std::abs(p[1] - expected.g), std::abs(p[2] - expected.b)});
}

}  // namespace channeltest
