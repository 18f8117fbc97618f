#pragma once
// The format of captured frames: a bottom-up device-independent bitmap (rows padded to 4
// bytes) of the recording area at 32, 24, 16 (x1r5g5b5) or 8 bits a pixel. At 8 bits the
// colour table is a fixed palette of ours (3 bits red, 3 green, 2 blue): X's TrueColor screens
// have no palette, and it never changes during a recording. Any thread (a value).
#include <cstdint>
#include <string>
#include <vector>

#include "recorder/avi/AviFormat.h"

struct CaptureFormat {
    avi::BitmapInfoHeader header;
    std::vector<uint32_t> colorTable;  // blue, green, red, reserved per entry (low byte blue)
    uint32_t stride = 0;               // bytes per row
    uint64_t imageSize = 0;            // stride × height

    int bits() const { return header.biBitCount; }
    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    // The header followed by the colour table, as a stream format holds them.
    std::vector<uint8_t> Bytes() const;
    // Changes the bit count (the table, stride and size follow).
    void SetBits(int bits);
};

// The bits a pixel of X's TrueColor screens: 4 bytes.
inline constexpr int kScreenBits = 32;

// The bits a pixel captured from a screen of `depth` bits: kScreenBits on 24- and 32-bit
// screens, 24 on 15- and 16-bit ones (their pixels are widened to the 24-bit format the
// compressors take; more would only add zeros).
int ScreenCaptureBits(int depth);
// Why a screen of `depth` bits cannot be recorded (below 15 bits); empty when it can be, or
// when the depth is not known (0).
std::string ScreenDepthProblem(int depth);

// Bytes of one row: ((bits × width / 8 + 3) / 4) × 4, in 64 bits.
uint64_t DibStride(int64_t width, int bits);
// The capture format of a `width` × `height` area on a screen of `screenBits` a pixel,
// lowered to `maxBpp` when that is not 0 and smaller (to the next of 24, 16, 8 at or below it).
CaptureFormat BuildCaptureBitmapInfo(int width, int height, int screenBits, int maxBpp);
// The fixed 8-bit palette's index of a colour.
inline uint8_t PaletteIndex(uint8_t red, uint8_t green, uint8_t blue) {
    return uint8_t((red & 0xE0) | ((green & 0xE0) >> 3) | (blue >> 6));
}

// A video stream's rate and scale (rate / scale frames a second) for `framesPerSecond` (above
// 0) played, to within 0.05%: a scale of 1000, or for less than a frame a second the power of
// ten that makes the rate 1000 or more. Neither is ever 0.
struct StreamRate {
    uint32_t rate = 1;
    uint32_t scale = 1;
};
StreamRate VideoStreamRate(double framesPerSecond);
