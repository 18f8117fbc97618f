#pragma once
// The per-pixel arithmetic of the colour effect, made fast without changing a single result:
// every channel first goes through a linear step that depends on that channel alone (kept in
// tables), and the optional hue-lightness-saturation step (0..240 scale) is computed in
// branch-free double code on blocks of pixels, its second half read from a table indexed by
// the integer lightness, saturation and hue. The results equal the formulas evaluated one pixel
// at a time in double precision, bit for bit.
//
// Threads: Configure and Apply from one thread at a time (the frame pump); Apply spreads the
// rows over OpenCV's worker threads.
#include <array>
#include <cstdint>

#include "app/Frame.h"

struct ColorSettings {
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int redIntensity = 0;
    int greenIntensity = 0;
    int blueIntensity = 0;
    bool grayScale = false;

    bool operator==(const ColorSettings&) const = default;
    // True when Apply leaves every byte as it is (the factor 1.001 then truncates back).
    bool IsIdentity() const;
};

class CColorTransform {
public:
    // Rebuilds the channel tables when the settings changed.
    void Configure(const ColorSettings& settings);
    const ColorSettings& Settings() const { return settings_; }
    // True when the hue-lightness-saturation step runs (grey scale or a saturation).
    bool UsesHls() const { return settings_.grayScale || settings_.saturation != 0; }
    // Adjusts every pixel of the frame in place.
    void Apply(const FrameView& frame) const;

    // One pixel (bytes B, G, R), for tests and for pictures too small to bother.
    void ApplyPixel(uint8_t* pixel) const;

private:
    void ApplyRows(const FrameView& frame, int firstRow, int endRow) const;
    void ApplyHlsRow(uint8_t* row, int width) const;

    ColorSettings settings_;
    bool configured_ = false;
    // q_k for every byte value of channel k (0 blue, 1 green, 2 red), limited to 0..255.
    std::array<std::array<double, 256>, 3> linear_{};
    // The same, truncated: the whole effect when no HLS step runs.
    std::array<uint8_t, 768> linearBytes_{};
};
