#pragma once
// "Water" of the "Dynamic" group: whatever moves leaves ripples that spread over ten
// averaging passes a frame and displace the picture by up to 25 pixels toward larger rows
// and columns.
//
// Threads: as CMotionMapEffect.
#include "effects/EffectData.h"
#include "effects/MotionMapEffect.h"

class CWaterEffect : public CMotionMapEffect {
public:
    static constexpr int kThreshold = 30;
    static constexpr int kPasses = 10;

    CWaterEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                 int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder(),
                 EffectClock clock = EffectClock::System());

    // The displacement of a ripple value c: the integer part of c × 0.1 (0 to 25).
    static int Offset(int c) { return int(c * 0.1); }

protected:
    void Animate(const FrameView& frame, const cv::Mat& mask, Maps& maps) override;
};
