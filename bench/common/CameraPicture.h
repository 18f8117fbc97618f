#pragma once
// The picture the effect benchmarks work on: smooth gradients with a little noise, like a
// camera's.
#include <algorithm>
#include <random>

#include "app/Frame.h"

namespace benchcommon {

inline Frame CameraPicture(int width, int height) {
    Frame frame(width, height);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.view().row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int noise = int(random() % 9) - 4;
            p[0] = uint8_t(std::clamp(x * 255 / width + noise, 0, 255));
            p[1] = uint8_t(std::clamp(y * 255 / height + noise, 0, 255));
            p[2] = uint8_t(std::clamp((x + 2 * y) * 255 / (width + 2 * height) + noise, 0, 255));
        }
    }
    return frame;
}

}  // namespace benchcommon
