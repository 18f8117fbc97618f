#include "effects/PaletteVisionEffect.h"

#include <algorithm>
#include <utility>

#include "effects/EffectData.h"
#include "effects/Yuv420.h"

namespace {

// The palette indices of one row of B, G, R pixels (PaletteIndex, written to vectorise).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void IndexRow(const uint8_t* __restrict pixels, uint8_t* __restrict index, int width) {
    for (int x = 0; x < width; ++x) {
        const int b = pixels[3 * x], g = pixels[3 * x + 1], r = pixels[3 * x + 2];
        const int bias = b > g && b > r ? b - r : r > b ? 10 * (b - r) : 0;
        const int i = LumaOf(b, g, r) + bias;
        index[x] = uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
    }
}

}  // namespace

CPaletteVisionEffect::CPaletteVisionEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                           std::string creator, int64_t creationTime, const std::string& dataFolder,
                                           std::string paletteFile, const std::string& thumbnailFile)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder + thumbnailFile),
      paletteFile_(dataFolder + paletteFile) {}

CPaletteVisionEffect::~CPaletteVisionEffect() = default;

int CPaletteVisionEffect::PaletteIndex(int blue, int green, int red) {
    int bias = 0;
    if (blue > green && blue > red)
        bias = blue - red;
    else if (red > blue)
        bias = 10 * (blue - red);
    return std::clamp(LumaOf(blue, green, red) + bias, 0, 255);
}

int CPaletteVisionEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return 1;
    Stop();
    std::vector<uint8_t> bytes;
    if (!ReadEffectTable(GetName(), paletteFile_, 256 * 4, bytes)) return 0;
    auto palette = palette_.lock();
    for (size_t i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c) palette->colours[i * 3 + c] = bytes[i * 4 + c];  // little-endian B, G, R
    palette->width = width;
    palette->height = height;
    palette->loaded = true;
    return 1;
}

int CPaletteVisionEffect::Stop() {
    *palette_.lock() = Palette{};
    return 1;
}

// Every pixel depends on itself only (its luma is the converter's), so one pass in place.
int CPaletteVisionEffect::ProcessFrame(const FrameView& frame) {
    auto palette = palette_.lock();
    if (!palette->loaded || frame.empty() || frame.width() != palette->width || frame.height() != palette->height)
        return 0;
    const uint8_t* colours = palette->colours.data();
    std::vector<uint8_t>& index = palette->index;
    index.resize(size_t(frame.width()));
    for (int row = 0; row < frame.height(); ++row) {
        uint8_t* p = frame.row(row);
        IndexRow(p, index.data(), frame.width());
        for (int x = 0; x < frame.width(); ++x, p += 3) {
            const uint8_t* colour = colours + index[size_t(x)] * 3;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }
    return 1;
}
