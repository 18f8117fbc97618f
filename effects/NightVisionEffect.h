#pragma once
// The night-vision filter of the "Color" group: a green ramp.
//
// Threads: as CPaletteVisionEffect.
#include <string>

#include "effects/EffectData.h"
#include "effects/PaletteVisionEffect.h"

class CNightVisionEffect : public CPaletteVisionEffect {
public:
    static constexpr const char* kPaletteFile = "effect_data/color/night_vision_palette.bin";

    CNightVisionEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                      int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
};
