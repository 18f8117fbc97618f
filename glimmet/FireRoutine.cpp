#include "glimmet/FireRoutine.h"

#include <algorithm>
#include <cstdlib>

namespace glimmet {
namespace {

struct Rgb {
    int red, green, blue;
};

Rgb FromColorRef(uint32_t color) {
    return {static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF)};
}

// The colour j/n of the way from `from` by `delta`, each value truncated toward zero; the
// factor d/n is taken in single precision.
uint32_t RampColor(const Rgb& from, const Rgb& delta, int n, int j) {
    auto channel = [&](int start, int d) {
        float factor = static_cast<float>(d) / static_cast<float>(n);
        return static_cast<uint32_t>(static_cast<int>(static_cast<float>(start) + static_cast<float>(j) * factor));
    };
    return (channel(from.red, delta.red) << 16) | (channel(from.green, delta.green) << 8) | channel(from.blue, delta.blue);
}

}  // namespace

void CFireRoutine::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    field_.assign(static_cast<size_t>(width) * height, 0);
    rowStarts_.resize(height);
    for (int y = 0; y < height; ++y) rowStarts_[y] = y * width;
    BuildPalette();
    rand_.seed(1);
}

// Three ramps of 85 entries: black to red, red to orange, orange to white; then the first
// entries black and the black-to-red ramp squeezed into the entries after them. Entry 255
// stays black.
void CFireRoutine::BuildPalette() {
    int firstRampSteps = 0;
    for (int k = 1; k <= 3; ++k) {
        Rgb from = FromColorRef(kColors[k - 1]), to = FromColorRef(kColors[k]);
        Rgb delta{to.red - from.red, to.green - from.green, to.blue - from.blue};
        int n = std::max({std::abs(delta.red), std::abs(delta.green), std::abs(delta.blue)});
        if (k == 1) firstRampSteps = n;
        if (n <= 0) continue;
        float spacing = 85.0f / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            int p = 85 * (k - 1) + static_cast<int>(static_cast<float>(j) * spacing);
            if (p < 255) palette_[p] = RampColor(from, delta, n, j);
        }
    }
    std::fill(palette_.begin(), palette_.begin() + kBlackEntries, 0);
    Rgb from = FromColorRef(kColors[0]), to = FromColorRef(kColors[1]);
    Rgb delta{to.red - from.red, to.green - from.green, to.blue - from.blue};
    float spacing = static_cast<float>(85 - kBlackEntries) / static_cast<float>(firstRampSteps);
    for (int j = 0; j < firstRampSteps; ++j) {
        int p = kBlackEntries + static_cast<int>(static_cast<float>(j) * spacing);
        palette_[p] = RampColor(from, delta, firstRampSteps, j);
    }
}

void CFireRoutine::Advance(int steps) {
    for (int i = 0; i < steps; ++i) {
        Feed();
        Spread();
    }
}

void CFireRoutine::Feed() {
    if (height_ == 0) return;
    std::fill_n(field_.begin(), width_, 0);
    for (int x = 0; x < width_; ++x) {
        if (rand_() % 101 >= kHotChance) continue;
        int run = rand_() % kLongestRun;
        for (int cell = 0; cell <= run && x < width_; ++cell, ++x) Cell(x, 0) = kHot;
    }
}

void CFireRoutine::Spread() {
    if (width_ - 2 <= 2) return;
    for (int x = 2; x < width_ - 2; ++x) {
        for (int y = 0; y < height_ - 1; ++y) Cell(x, y + 1) = static_cast<uint8_t>(SpreadValue(x, y));
    }
}

int CFireRoutine::SpreadValue(int x, int y) const {
    int row = Cell(x, y) + Cell(x - 2, y) + Cell(x - 1, y) + Cell(x + 1, y) + Cell(x + 2, y) + Cell(x, y + 1);
    if (y == 0) return row / 6;
    return (row + Cell(x, y - 1)) / 7;
}

void CFireRoutine::Render(uint8_t* frame) {
    Feed();
    Spread();
    for (int i = 0; i < height_ - 3; ++i) {
        uint8_t* pixel = frame + static_cast<size_t>(i) * width_ * 3;
        for (int x = 0; x < width_; ++x, pixel += 3) {
            uint32_t color = palette_[Cell(x, i + 3)];
            for (int k = 0; k < 3; ++k) {
                double target = static_cast<double>((color >> (8 * k)) & 0xFF) * 0.6;
                if (pixel[k] < target) pixel[k] = static_cast<uint8_t>(target);
            }
        }
    }
}

}  // namespace glimmet
