#pragma once
// Per-pixel colour operations on packed B,G,R pixels. Pure functions of their buffers, run
// in stripes on OpenCV's worker threads; any thread, as long as no other thread touches the
// same pixels.
#include <cstdint>

namespace glimmet {

// Operations: 16 negative, 17 grey average, 18 alien recolour, 19 keep bright pixels,
// 20 brightness above the threshold, 25 sepia. Other numbers change nothing.
void ApplyColorOp(uint8_t* pixels, int pixelCount, int operation);

// The bright-pass of operations 18 + 19 or 20 as planes of one byte a pixel. Operation 18
// makes blue and green equal, so the pass keeps only what differs: the blue-and-green plane
// and, after operation 19, the red plane (operation 20 is grey: one plane, `red` unused).
struct BrightPlanes {
    uint8_t* blueAndGreen = nullptr;
    uint8_t* red = nullptr;
};
struct ConstBrightPlanes {
    const uint8_t* blueAndGreen = nullptr;
    const uint8_t* red = nullptr;  // the blue-and-green plane again for a grey source
};

// Operation 18 followed by `brightPass` (19 or 20) in one pass from `pixels` into `bright`.
// With `recolourInPlace` the pixels themselves take the result of operation 18; otherwise
// they stay as they are.
void AlienBrightPass(uint8_t* pixels, BrightPlanes bright, int pixelCount, int brightPass, bool recolourInPlace);

// Screen blend of the planes into `destination`: 255 − ((255 − d)(255 − s) >> 8) per byte.
void ScreenBlend(uint8_t* destination, ConstBrightPlanes source, int pixelCount);

}  // namespace glimmet
