#pragma once
// The thermal filter of the "Color" group: black through dark blue, violet and red to orange
// and yellow, with pure blue shown green.
//
// Threads: as CPaletteVisionEffect.
#include <string>

#include "effects/EffectData.h"
#include "effects/PaletteVisionEffect.h"

class CHeatVisionEffect : public CPaletteVisionEffect {
public:
    static constexpr const char* kPaletteFile = "effect_data/color/thermal_palette.bin";

    CHeatVisionEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                      int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
};
