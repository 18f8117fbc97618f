#include "effects/ZoomEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/XmlProfile.h"

namespace {

constexpr const char* kSection = "ColorEffect";

float LimitZoom(float percent) {
    if (std::isnan(percent)) return CZoomEffect::kNoZoom;
    return std::clamp(percent, CZoomEffect::kNoZoom, CZoomEffect::kMaxZoom);
}

float LimitFraction(float value) { return std::isnan(value) ? 0.5f : std::clamp(value, -1.0f, 2.0f); }

}  // namespace

CZoomEffect::CZoomEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), 0, kBuiltInEffect, 1,
                       kZOrderLayerEffect) {}

CZoomEffect::~CZoomEffect() = default;

CZoomEffect::Window CZoomEffect::ComputeWindow(float zoom, float centerX, float centerY) {
    Window window;
    window.size = 1.0f / (LimitZoom(zoom) / 100.0f);
    const float half = window.size / 2.0f;
    window.x0 = LimitFraction(centerX) - half;
    window.y0 = LimitFraction(centerY) - half;
    if (window.x0 < 0.0f) window.x0 = 0.0f;
    if (window.y0 < 0.0f) window.y0 = 0.0f;
    if (window.x0 + window.size > 1.0f) window.x0 = 1.0f - window.size;
    if (window.y0 + window.size > 1.0f) window.y0 = 1.0f - window.size;
    window.centerX = half + window.x0;
    window.centerY = half + window.y0;
    return window;
}

void CZoomEffect::SetZoom(float percent) {
    zoom_.store(LimitZoom(percent), std::memory_order_relaxed);
    NormalizeCenter();
}

void CZoomEffect::SetCenter(float x, float y) {
    centerX_.store(x, std::memory_order_relaxed);
    centerY_.store(y, std::memory_order_relaxed);
    NormalizeCenter();
}

float CZoomEffect::GetZoom() const { return zoom_.load(std::memory_order_relaxed); }

void CZoomEffect::GetCenter(float* x, float* y) const {
    if (x) *x = centerX_.load(std::memory_order_relaxed);
    if (y) *y = centerY_.load(std::memory_order_relaxed);
}

void CZoomEffect::NormalizeCenter() {
    const Window window = ComputeWindow(GetZoom(), centerX_.load(std::memory_order_relaxed),
                                        centerY_.load(std::memory_order_relaxed));
    centerX_.store(window.centerX, std::memory_order_relaxed);
    centerY_.store(window.centerY, std::memory_order_relaxed);
}

int CZoomEffect::LoadPersistentSettings(CXmlProfile* profile) {
    float zoom = kNoZoom;
    float center[2] = {0.0f, 0.0f};
    if (profile) {
        if (!profile->GetBinary(kSection, "Zoom", &zoom, sizeof zoom)) zoom = kNoZoom;
        if (!profile->GetBinary(kSection, "Center", center, sizeof center)) center[0] = center[1] = 0.0f;
    }
    zoom_.store(LimitZoom(zoom), std::memory_order_relaxed);
    SetCenter(center[0], center[1]);
    return 1;
}

int CZoomEffect::SavePersistentSettings(CXmlProfile* profile) {
    if (!profile) return 0;
    const float zoom = GetZoom();
    float center[2];
    GetCenter(&center[0], &center[1]);
    profile->SetBinary(kSection, "Zoom", &zoom, sizeof zoom);
    profile->SetBinary(kSection, "Center", center, sizeof center);
    return 1;
}

int CZoomEffect::Start() { return 1; }

int CZoomEffect::Stop() { return 1; }

int CZoomEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (oldWidth == newWidth && oldHeight == newHeight) return 1;
    return CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
}

bool CZoomEffect::LeavesFramesUnchanged() const { return GetZoom() == kNoZoom; }

int CZoomEffect::ProcessFrame(const FrameView& frame) {
    float centerX, centerY;
    GetCenter(&centerX, &centerY);
    const float zoom = GetZoom();
    if (zoom == kNoZoom) return 1;
    if (frame.empty()) return 0;
    const int width = frame.width(), height = frame.height();
    try {
        zoomBuffer_.create(height, width, CV_8UC3);
    } catch (const cv::Exception&) {
        return 0;
    }
    const Window window = ComputeWindow(zoom, centerX, centerY);
    // The window in whole pixels (y counts stored rows, from the bottom of the picture),
    // never empty and never outside the frame.
    const int x = std::clamp(int(std::floor(window.x0 * float(width))), 0, width - 1);
    const int y = std::clamp(int(std::floor(window.y0 * float(height))), 0, height - 1);
    const int regionWidth = std::clamp(int(std::floor(window.size * float(width))), 1, width - x);
    const int regionHeight = std::clamp(int(std::floor(window.size * float(height))), 1, height - y);
    cv::Mat picture = frame.mat();
    cv::resize(picture(cv::Rect(x, y, regionWidth, regionHeight)), zoomBuffer_, zoomBuffer_.size(), 0, 0,
               cv::INTER_LINEAR_EXACT);
    zoomBuffer_.copyTo(picture);
    return 1;
}
