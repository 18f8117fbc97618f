#include "effects/HeatVisionEffect.h"

#include <utility>

CHeatVisionEffect::CHeatVisionEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                     std::string creator, int64_t creationTime, const std::string& dataFolder)
    : CPaletteVisionEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder, kPaletteFile, "effect_data/color/thermal_vision.png") {}
