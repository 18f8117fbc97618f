#pragma once
// "Fire" of the "Dynamic" group: flames rise from whatever moves in the picture. Moving
// pixels seed a heat map, five averaging passes a frame carry the heat upward (to larger
// buffer rows) and cool it, and the heat is blended over the picture through a black, red,
// orange, yellow, white palette.
//
// Threads: as CMotionMapEffect.
#include <array>

#include "effects/EffectData.h"
#include "effects/MotionMapEffect.h"

class CFireEffect : public CMotionMapEffect {
public:
    static constexpr int kThreshold = 65;
    static constexpr int kPasses = 5;

    CFireEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder(),
                EffectClock clock = EffectClock::System());

    // alpha[i] = 255 − 2i, at least 1.
    static const std::array<uint8_t, 256>& AlphaTable();
    // B, G, R of each heat: black, red at 1, yellow at 160, white at 250, black at 255.
    static const std::array<std::array<uint8_t, 3>, 256>& Palette();

protected:
    void Animate(const FrameView& frame, const cv::Mat& mask, Maps& maps) override;

private:
    static const std::array<std::array<uint8_t, 3>, 256>& FlameTerms();
};
