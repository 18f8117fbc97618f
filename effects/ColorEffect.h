#pragma once
// The built-in colour effect: brightness, contrast, saturation and the strength of each colour,
// a grey picture, mirroring and quarter turns. Each video layer owns one (hidden, z-order 0),
// the catalogue holds one more; the colour pane drives them. Settings live in the profile
// section "ColorEffect".
//
// Threads: SetParameter and GetParameter on the GUI thread (or any: the parameters are atomic);
// ProcessFrame on the frame pump, which reads all parameters once per frame; the settings and
// Start/Stop on the GUI thread.
#include <array>
#include <atomic>

#include <opencv2/core/mat.hpp>

#include "effects/ColorTransform.h"
#include "pipeline/BaseVideoEffect.h"

class CColorEffect : public CBaseVideoEffect {
public:
    enum Parameter {
        kBrightness = 0,
        kContrast = 1,
        kSaturation = 2,
        kRedIntensity = 3,
        kGreenIntensity = 4,
        kBlueIntensity = 5,
        kGrayScale = 6,
        kFlipHorz = 7,
        kFlipVert = 8,
        kRotateDegree = 9,
        kParameterCount = 10,
    };

    CColorEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                 int64_t creationTime);
    ~CColorEffect() override;

    // Any thread. Stores the value as it is (the flags 6..8 as value != 0); other indexes are
    // ignored.
    void SetParameter(int index, int value);
    // Any thread. The stored value; 0 for an unknown index.
    int GetParameter(int index) const;

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    int ProcessFrame(const FrameView& frame) override;
    bool LeavesFramesUnchanged() const override;

    // Frame-pump thread. Turns the frame into the quarter-turn buffer (90, 270) or the half-turn
    // buffer (180) and returns it; null for another angle or when the buffer cannot be made.
    // In stored rows (bottom-up), 90 sends column i, row j of a W x H frame to row W-1-i,
    // column j, which shows as a quarter turn clockwise; 270 sends it to row i, column H-1-j;
    // 180 to row H-1-j, column W-1-i.
    const cv::Mat* RotatePicture(const cv::Mat& frame, int degrees);

private:
    struct Snapshot;
    Snapshot TakeSnapshot() const;
    void Turn(const FrameView& frame, int degrees);

    std::array<std::atomic<int>, kParameterCount> parameters_{};
    // Frame-pump state.
    CColorTransform transform_;
    cv::Mat quarterTurn_;
    cv::Mat halfTurn_;
};
