#include "effects/PaletteVisionEffect.h"

#include <algorithm>
#include <utility>

#include "effects/EffectData.h"
#include "effects/Yuv420.h"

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
    for (int row = 0; row < frame.height(); ++row) {
        uint8_t* p = frame.row(row);
        for (int x = 0; x < frame.width(); ++x, p += 3) {
            const uint8_t* colour = colours + PaletteIndex(p[0], p[1], p[2]) * 3;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }
    return 1;
}
