#include "effects/NewLinesEffect.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "effects/EffectData.h"
#include "effects/Yuv420.h"

namespace {

constexpr int kGround = 128;
constexpr int kMinDifference = 10;

// The grey that a Y with neutral chroma converts to: clamp((74 × (Y − 16)) >> 6).
const std::array<uint8_t, 256>& GreyOfLuma() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> grey{};
        for (int y = 0; y < 256; ++y) grey[size_t(y)] = uint8_t(std::clamp((74 * (y - 16)) >> 6, 0, 255));
        return grey;
    }();
    return table;
}

int Difference(int centre, int neighbour) {
    const int d = std::abs(centre - neighbour);
    return d > kMinDifference ? d : 0;
}

// One output row: the ground minus the large differences to the eight neighbours.
void DarkenRow(const uint8_t* below, const uint8_t* centre, const uint8_t* above, uint8_t* out, int width) {
    for (int x = 1; x < width - 1; ++x) {
        const int c = centre[x];
        const int sum = Difference(c, centre[x - 1]) + Difference(c, below[x - 1]) + Difference(c, below[x]) +
                        Difference(c, centre[x + 1]) + Difference(c, above[x + 1]) + Difference(c, above[x]) +
                        Difference(c, below[x + 1]) + Difference(c, above[x - 1]);
        out[x] = uint8_t(std::max(0, kGround - sum));
    }
}

}  // namespace

CNewLinesEffect::CNewLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                 std::string creator, int64_t creationTime)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           DefaultEffectDataFolder() + "effect_data/lines/new_lines.png") {}

CNewLinesEffect::~CNewLinesEffect() = default;

int CNewLinesEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return 1;
    auto buffers = buffers_.lock();
    buffers->width = width;
    buffers->height = height;
    buffers->luma.assign(size_t(width) * size_t(height), 0);
    buffers->lines.assign(size_t(width) * size_t(height), 0);
    return 1;
}

int CNewLinesEffect::Stop() {
    *buffers_.lock() = Buffers{};
    return 1;
}

// The output's chroma is neutral everywhere, so converting it back gives each pixel the grey
// of its darkened Y; the luma of every pixel, odd edges included, is the converter's.
int CNewLinesEffect::ProcessFrame(const FrameView& frame) {
    auto buffers = buffers_.lock();
    const int w = buffers->width, h = buffers->height;
    if (buffers->luma.empty() || frame.empty() || frame.width() != w || frame.height() != h) return 1;
    uint8_t* luma = buffers->luma.data();
    uint8_t* lines = buffers->lines.data();
    for (int row = 0; row < h; ++row) {
        const uint8_t* p = frame.row(row);
        uint8_t* y = luma + ptrdiff_t(row) * w;
        for (int x = 0; x < w; ++x, p += 3) y[x] = uint8_t(LumaOf(p[0], p[1], p[2]));
    }
    std::fill(buffers->lines.begin(), buffers->lines.end(), uint8_t(kGround));
    for (int row = 1; row < h - 1; ++row)
        DarkenRow(luma + ptrdiff_t(row - 1) * w, luma + ptrdiff_t(row) * w, luma + ptrdiff_t(row + 1) * w,
                  lines + ptrdiff_t(row) * w, w);
    const auto& grey = GreyOfLuma();
    for (int row = 0; row < h; ++row) {
        uint8_t* p = frame.row(row);
        const uint8_t* o = lines + ptrdiff_t(row) * w;
        for (int x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = grey[o[x]];
    }
    return 1;
}
