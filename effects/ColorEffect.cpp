#include "effects/ColorEffect.h"

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/XmlProfile.h"

namespace {

constexpr const char* kSection = "ColorEffect";
constexpr const char* kKeys[CColorEffect::kParameterCount] = {
    "Brightness", "Contrast", "Saturation", "RedIntensity", "GreenIntensity",
    "BlueIntensity", "GrayScale", "FlipHorz", "FlipVert", "RotateDegree",
};

bool IsFlag(int index) {
    return index == CColorEffect::kGrayScale || index == CColorEffect::kFlipHorz || index == CColorEffect::kFlipVert;
}

}  // namespace

struct CColorEffect::Snapshot {
    std::array<int, kParameterCount> values{};
    int operator[](int index) const { return values[size_t(index)]; }
    bool IsNeutral() const {
        for (int value : values)
            if (value != 0) return false;
        return true;
    }
    ColorSettings Colors() const {
        return {values[kBrightness],   values[kContrast],      values[kSaturation],    values[kRedIntensity],
                values[kGreenIntensity], values[kBlueIntensity], values[kGrayScale] != 0};
    }
};

CColorEffect::CColorEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                           int64_t)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), 0, kBuiltInEffect, 1,
                       kZOrderLayerEffect) {}

CColorEffect::~CColorEffect() = default;

void CColorEffect::SetParameter(int index, int value) {
    if (index < 0 || index >= kParameterCount) return;
    parameters_[size_t(index)].store(IsFlag(index) ? (value != 0 ? 1 : 0) : value, std::memory_order_relaxed);
}

int CColorEffect::GetParameter(int index) const {
    if (index < 0 || index >= kParameterCount) return 0;
    return parameters_[size_t(index)].load(std::memory_order_relaxed);
}

int CColorEffect::LoadPersistentSettings(CXmlProfile* profile) {
    if (!profile) return 1;  // nothing stored: the neutral settings stay
    for (int index = 0; index < kParameterCount; ++index) SetParameter(index, profile->GetInt(kSection, kKeys[index], 0));
    return 1;
}

int CColorEffect::SavePersistentSettings(CXmlProfile* profile) {
    if (!profile) return 0;
    for (int index = 0; index < kParameterCount; ++index) profile->SetInt(kSection, kKeys[index], GetParameter(index));
    return 1;
}

int CColorEffect::Start() { return 1; }

int CColorEffect::Stop() { return 1; }

CColorEffect::Snapshot CColorEffect::TakeSnapshot() const {
    Snapshot snapshot;
    for (int index = 0; index < kParameterCount; ++index) snapshot.values[size_t(index)] = GetParameter(index);
    return snapshot;
}

int CColorEffect::ProcessFrame(const FrameView& frame) {
    const Snapshot parameters = TakeSnapshot();
    if (parameters.IsNeutral()) return 1;
    if (frame.empty()) return 0;
    const ColorSettings colors = parameters.Colors();
    if (!colors.IsIdentity()) {
        transform_.Configure(colors);
        transform_.Apply(frame);
    }
    Turn(frame, parameters[kRotateDegree]);
    const bool horizontal = parameters[kFlipHorz] != 0, vertical = parameters[kFlipVert] != 0;
    if (horizontal || vertical) {
        cv::Mat picture = frame.mat();
        cv::flip(picture, picture, horizontal && vertical ? -1 : (horizontal ? 1 : 0));
    }
    return 1;
}

bool CColorEffect::LeavesFramesUnchanged() const { return TakeSnapshot().IsNeutral(); }

void CColorEffect::Turn(const FrameView& frame, int degrees) {
    if (degrees != 90 && degrees != 180 && degrees != 270) return;  // other angles are not turned
    cv::Mat picture = frame.mat();
    const cv::Mat* turned = RotatePicture(picture, degrees);
    if (!turned) return;
    if (degrees == 180) {
        turned->copyTo(picture);
        return;
    }
    // Fit the turned picture into the frame keeping its aspect, on black.
    const int width = frame.width(), height = frame.height();
    int fittedWidth = width, fittedHeight = height;
    if (width > height) fittedWidth = int(std::nearbyint(double(height) * height / width));
    else fittedHeight = int(std::nearbyint(double(width) * width / height));
    picture.setTo(cv::Scalar::all(0));
    if (fittedWidth < 1 || fittedHeight < 1) return;
    const cv::Rect target(width / 2 - fittedWidth / 2, height / 2 - fittedHeight / 2, fittedWidth, fittedHeight);
    cv::Mat region = picture(target);
    cv::resize(*turned, region, region.size(), 0, 0, cv::INTER_LINEAR_EXACT);
}

const cv::Mat* CColorEffect::RotatePicture(const cv::Mat& frame, int degrees) {
    if (degrees != 90 && degrees != 180 && degrees != 270) return nullptr;
    try {
        if (degrees == 180) {
            cv::rotate(frame, halfTurn_, cv::ROTATE_180);
            return &halfTurn_;
        }
        cv::rotate(frame, quarterTurn_, degrees == 90 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
        return &quarterTurn_;
    } catch (const cv::Exception&) {
        return nullptr;  // no buffer: the frame keeps its colours but is not turned
    }
}
