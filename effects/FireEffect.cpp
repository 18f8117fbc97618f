#include "effects/FireEffect.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct ColourStop {
    int index;
    uint8_t bytes[3];
};

constexpr ColourStop kStops[] = {
    {0, {0, 0, 0}}, {1, {0, 0, 255}}, {160, {0, 255, 255}}, {250, {255, 255, 255}}, {255, {0, 0, 0}},
};

// One row of a spreading pass: the average of the cell, its two sides and the cell below.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void SpreadRow(const uint8_t* __restrict below, const uint8_t* __restrict here, uint8_t* __restrict out, int width) {
    for (int x = 2; x <= width - 2; ++x) {
        const uint16_t v = uint16_t((below[x] + here[x - 1] + here[x] + here[x + 1]) >> 2);
        out[x] = uint8_t(v >= 4 ? v - 1 : v);
    }
}

}  // namespace

CFireEffect::CFireEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, const std::string& dataFolder, EffectClock clock)
    : CMotionMapEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime, kThreshold,
                       dataFolder + "effect_data/dynamic/thumb_fire.png", std::move(clock)) {}

const std::array<uint8_t, 256>& CFireEffect::AlphaTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> alpha{};
        for (int i = 0; i < 256; ++i) alpha[size_t(i)] = uint8_t(std::max(1, 255 - 2 * i));
        return alpha;
    }();
    return table;
}

const std::array<std::array<uint8_t, 3>, 256>& CFireEffect::Palette() {
    static const std::array<std::array<uint8_t, 3>, 256> table = [] {
        std::array<std::array<uint8_t, 3>, 256> palette{};
        for (size_t s = 0; s + 1 < std::size(kStops); ++s) {
            const ColourStop& from = kStops[s];
            const ColourStop& to = kStops[s + 1];
            for (int k = from.index; k <= to.index; ++k)
                for (int c = 0; c < 3; ++c)
                    palette[size_t(k)][size_t(c)] = uint8_t(from.bytes[c] + (to.bytes[c] - from.bytes[c]) *
                                                                                (k - from.index) /
                                                                                (to.index - from.index));
        }
        return palette;
    }();
    return table;
}

// The palette's share of each heat's blend: palette byte × (255 − alpha) / 255.
const std::array<std::array<uint8_t, 3>, 256>& CFireEffect::FlameTerms() {
    static const std::array<std::array<uint8_t, 3>, 256> table = [] {
        std::array<std::array<uint8_t, 3>, 256> terms{};
        for (size_t e = 0; e < 256; ++e)
            for (size_t c = 0; c < 3; ++c) terms[e][c] = uint8_t(Palette()[e][c] * (255 - AlphaTable()[e]) / 255);
        return terms;
    }();
    return table;
}

void CFireEffect::Animate(const FrameView& frame, const cv::Mat& mask, Maps& maps) {
    const int w = maps.width, h = maps.height;
    for (int row = 1; row < h; ++row) {
        const uint8_t* moved = mask.ptr<uint8_t>(row);
        uint8_t* heat = maps.map.data() + size_t(row) * size_t(w);
        for (int x = SkipZeros(moved, 0, w); x < w; x = SkipZeros(moved, x + 1, w))
            if (moved[x] == 255) heat[x] = maps.rand() % 7 != 0 ? 255 : 0;
    }
    Spread(maps, kPasses, [](const uint8_t* below, const uint8_t* here, const uint8_t*, uint8_t* out, int width) {
        SpreadRow(below, here, out, width);
    });
    const auto& alpha = AlphaTable();
    const auto& flame = FlameTerms();
    for (int row = 0; row < h; ++row) {
        const uint8_t* heat = maps.map.data() + size_t(row) * size_t(w);
        uint8_t* p = frame.row(row);
        for (int x = SkipZeros(heat, 0, w); x < w; x = SkipZeros(heat, x + 1, w)) {
            const int e = heat[x];
            if (e == 0) continue;
            uint8_t* pixel = p + x * 3;
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] * alpha[size_t(e)] / 255 + flame[size_t(e)][size_t(c)]);
        }
    }
}
