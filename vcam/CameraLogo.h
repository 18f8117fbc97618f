#pragma once
// The program's logo over the camera's frames, as the preview draws it over its picture:
// scaled with the frame's width (its own size at 320 pixels wide), bilinear, in the
// bottom-right corner one pixel in from the right edge, blended with its alpha. It is blended
// into the output's 4:2:2 frame, so the channel's frame is still converted where it lies;
// the logo's colours are converted once per output size with the output's BT.601 limited
// coefficients. The picture is read at the first draw: a camera that never shows the logo
// never reads it. One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "vcam/FrameConverter.h"

class CameraLogo {
public:
    // The logo the program shows: data/effect_data/logo/logo.png beside the programs' folder.
    static std::string InstalledPath();

    explicit CameraLogo(std::string path) : path_(std::move(path)) {}

    // Blends the logo into `frame`, 4:2:2 of width x height (even) in `layout`, rows top-down.
    // Without a readable picture nothing is drawn; the file is not tried again.
    void Draw(uint8_t* frame, int width, int height, FrameConverter::Layout layout);

private:
    // The logo at one output size, as weights ready to blend: per pixel its alpha and alpha
    // times its Y; per pair of pixels the sum of the two alphas and of alpha times U and V.
    struct Blend {
        int frameWidth = 0, frameHeight = 0;
        int left = 0;           // first column, even; the pairs cover the logo
        int pairs = 0, rows = 0;
        std::vector<uint16_t> alpha, alphaY;        // rows x pairs x 2
        std::vector<uint16_t> pairAlpha;            // rows x pairs, 0..510
        std::vector<uint32_t> alphaU, alphaV;       // rows x pairs
    };

    bool Load();
    void Prepare(int width, int height);

    std::string path_;
    bool tried_ = false;
    std::vector<uint8_t> rgba_;  // R,G,B,A, rows top-down
    int logoWidth_ = 0, logoHeight_ = 0;
    Blend blend_;
};
