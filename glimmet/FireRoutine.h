#pragma once
// The classic cellular fire: a heat field of one byte per pixel, fed with random hot runs
// along its first row, spread away from it by averaging each cell with its neighbours and
// drawn over a frame through a 256-colour palette. Not thread-safe: the engine's caller
// serialises every call.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Rand.h"

namespace glimmet {

class CFireRoutine {
public:
    CFireRoutine() = default;
    virtual ~CFireRoutine() = default;

    // A cold field of width × height and a fresh palette; the random sequence starts over.
    void Resize(int width, int height);
    // `steps` times Feed and Spread.
    void Advance(int steps);
    // One more step, then the fire over `frame` (packed rows of the field's size).
    void Render(uint8_t* frame);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void BuildPalette();
    void Feed();
    void Spread();
    int SpreadValue(int x, int y) const;
    uint8_t& Cell(int x, int y) { return field_[rowStarts_[y] + x]; }
    uint8_t Cell(int x, int y) const { return field_[rowStarts_[y] + x]; }

    static constexpr int kBlackEntries = 25;
    static constexpr int kHotChance = 8;
    static constexpr int kLongestRun = 35;
    static constexpr uint8_t kHot = 254;
    // Black, red, orange, white as 0x00BBGGRR.
    static constexpr std::array<uint32_t, 4> kColors = {0x000000, 0x0000FF, 0x00CDFF, 0xFFFFFF};

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> field_;
    std::array<uint32_t, 256> palette_{};  // 0x00RRGGBB: bytes B, G, R, 0 in memory
    std::vector<int> rowStarts_;
    Rand rand_;
};

}  // namespace glimmet
