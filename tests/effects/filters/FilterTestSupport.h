#pragma once
// Pictures and checks shared by the filter tests.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "app/Frame.h"
#include "pipeline/BaseVideoEffect.h"
#include "tests/common/TestSupport.h"

namespace filtertest {

// A frame whose pixels come from `colour(x, row)` (B, G, R) and whose row padding is 0xA5.
inline Frame MakeFrame(int width, int height, const std::function<void(int, int, uint8_t*)>& colour) {
    Frame frame(width, height);
    for (int row = 0; row < height; ++row) {
        uint8_t* line = frame.view().row(row);
        for (int i = width * 3; i < frame.stride(); ++i) line[i] = 0xA5;
        for (int x = 0; x < width; ++x) colour(x, row, line + x * 3);
    }
    return frame;
}

inline Frame Uniform(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    return MakeFrame(width, height, [&](int, int, uint8_t* p) { p[0] = b, p[1] = g, p[2] = r; });
}

// Smooth gradients with noise, like a camera picture.
inline Frame Picture(int width, int height, unsigned seed = 3) {
    std::mt19937 random(seed);
    return MakeFrame(width, height, [&](int x, int row, uint8_t* p) {
        const int noise = int(random() % 21) - 10;
        p[0] = uint8_t(std::clamp(x * 255 / std::max(width, 1) + noise, 0, 255));
        p[1] = uint8_t(std::clamp(row * 255 / std::max(height, 1) + noise, 0, 255));
        p[2] = uint8_t(std::clamp((x * 7 + row * 13) % 256 + noise, 0, 255));
    });
}

inline bool PaddingIntact(const Frame& frame) {
    for (int row = 0; row < frame.height(); ++row) {
        const uint8_t* line = frame.view().row(row);
        for (int i = frame.width() * 3; i < frame.stride(); ++i)
            if (line[i] != 0xA5) return false;
    }
    return true;
}

inline bool SamePixels(const Frame& a, const Frame& b) {
    return a.byteSize() == b.byteSize() && std::equal(a.data(), a.data() + a.byteSize(), b.data());
}

// SetFrameSize as a stack inserts the effect, then Start; the result of both.
inline int Insert(CBaseVideoEffect& effect, int width, int height) {
    return effect.SetFrameSize(0, 0, width, height) && effect.Start();
}

// The installation's data folder as the tests see it (build/data/).
inline std::string DataFolder() { return testsupport::BuildDir() + "/data/"; }

}  // namespace filtertest
