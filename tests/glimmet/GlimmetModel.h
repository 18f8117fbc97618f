#pragma once
// The effects' arithmetic written out step by step as the library's documentation gives it,
// independent of the library's own code, for the tests to compare against.
#include <cstdint>
#include <vector>

#include "platform/Rand.h"
#include "tests/glimmet/LoadedGlimmet.h"

namespace model {

// Colour operations 16..20 and 25 on packed pixels, in double and single precision.
void ColorOp(uint8_t* pixels, int pixelCount, int operation);
void ScreenBlend(uint8_t* destination, const uint8_t* source, int pixelCount);
// Colour kinds 18 and 24 including their blur, done on an upright copy as documented.
void BlurredColorKind(Pixels& frame, int width, int height, int kind);

// For every pixel the index of the pixel it takes its value from (its own index to keep).
std::vector<int> LensSources(int width, int height, int kind);
std::vector<int> WarpSources(int width, int height);
// Applies a source table, then (lens kinds 3..7) the 3 × 3 Gaussian on an upright copy.
Pixels Gather(const Pixels& frame, const std::vector<int>& sources);
void SmoothUpright(Pixels& frame, int width, int height, int kernel, bool box);

// The fire routine with its own generator seeded like the library's after an init.
class Fire {
public:
    Fire(int width, int height);
    void Step();
    void Render(Pixels& frame);
    uint32_t palette[256] = {};

private:
    int width_, height_;
    std::vector<uint8_t> field_;
    Rand rand_{1};
    uint8_t& F(int y, int x) { return field_[y * width_ + x]; }
};

}  // namespace model
