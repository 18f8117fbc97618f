#include "effects/WaterEffect.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// One row of a spreading pass: the average of the cell and its four neighbours, in 16 bits.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void SpreadRow(const uint8_t* __restrict below, const uint8_t* __restrict here, const uint8_t* __restrict above,
               uint8_t* __restrict out, int width) {
    for (int x = 2; x <= width - 2; ++x) {
        const uint16_t sum = uint16_t(below[x] + here[x - 1] + here[x + 1] + above[x] + here[x]);
        const uint16_t v = uint16_t(sum / 5);
        out[x] = uint8_t(v >= 4 ? v - 1 : v);
    }
}

}  // namespace

CWaterEffect::CWaterEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                           std::string creator, int64_t creationTime, const std::string& dataFolder, EffectClock clock)
    : CMotionMapEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime, kThreshold,
                       dataFolder + "effect_data/dynamic/thumb_water.png", std::move(clock)) {}

// A displacement that would leave the frame near its far edges is folded back, and the
// source pixel is kept inside the frame at every size.
void CWaterEffect::Animate(const FrameView& frame, const cv::Mat& mask, Maps& maps) {
    const int w = maps.width, h = maps.height;
    for (int row = 1; row < h; ++row) {
        const uint8_t* moved = mask.ptr<uint8_t>(row);
        uint8_t* ripple = maps.map.data() + size_t(row) * size_t(w);
        for (int x = SkipZeros(moved, 0, w); x < w; x = SkipZeros(moved, x + 1, w)) {
            if (moved[x] != 255) continue;
            const uint8_t v = maps.rand() % 7 != 0 ? 255 : 0;
            ripple[x - w] = v;
            ripple[x] = v;
        }
    }
    Spread(maps, kPasses, SpreadRow);
    maps.work.resize(frame.byteSize());
    std::memcpy(maps.work.data(), frame.data(), frame.byteSize());
    const FrameView original(maps.work.data(), w, h, frame.stride());
    static const std::array<int, 256> offsets = [] {
        std::array<int, 256> table{};
        for (int i = 0; i < 256; ++i) table[size_t(i)] = Offset(i);
        return table;
    }();
    for (int row = 1; row < h - 1; ++row) {
        const uint8_t* ripple = maps.map.data() + size_t(row) * size_t(w);
        for (int x = SkipZeros(ripple, 1, w - 1); x < w - 1; x = SkipZeros(ripple, x + 1, w - 1)) {
            const int c = ripple[x];
            if (c == 0) continue;
            int dy = offsets[size_t(c)], dx = dy;
            if (row + dy >= h) dy = int((h + 1 - dy - row) * 0.1);
            if (x + dx >= w) dx = int((w + 1 - dx - x) * 0.1);
            const uint8_t* source = original.pixel(std::clamp(x + dx, 0, w - 1), std::clamp(row + dy, 0, h - 1));
            uint8_t* p = frame.pixel(x, row);
            p[0] = source[0];
            p[1] = source[1];
            p[2] = source[2];
        }
    }
}
