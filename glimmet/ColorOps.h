#pragma once
// Per-pixel colour operations on packed B,G,R pixels. Pure functions of their buffers;
// any thread, as long as no other thread touches the same pixels.
#include <cstdint>

namespace glimmet {

// Operations: 16 negative, 17 grey average, 18 alien recolour, 19 keep bright pixels,
// 20 brightness above the threshold, 25 sepia. Other numbers change nothing.
void ApplyColorOp(uint8_t* pixels, int pixelCount, int operation);

// Operation 18 followed by `brightPass` (19 or 20) in one pass. When `recoloured` is not
// null it receives the pixels as operation 18 left them.
void RecolourAndBrightPass(uint8_t* pixels, uint8_t* recoloured, int pixelCount, int brightPass);

// Screen blend of `source` into `destination`: 255 − ((255 − d)(255 − s) >> 8) per byte.
void ScreenBlend(uint8_t* destination, const uint8_t* source, int pixelCount);

}  // namespace glimmet
