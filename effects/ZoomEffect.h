#pragma once
// The built-in digital zoom: enlarges the window of 1 / (zoom / 100) of the frame's width and
// height around a centre. Each video layer owns one (hidden, z-order 0), the catalogue holds
// one more; the camera pane drives it. Settings "Zoom" and "Center" in section "ColorEffect".
//
// Threads: SetZoom, SetCenter and the getters on the GUI thread (the values are atomic);
// ProcessFrame on the frame pump. The pump reads zoom and centre once per frame and keeps its
// window inside the frame whatever mix of old and new values it sees.
#include <atomic>

#include <opencv2/core/mat.hpp>

#include "pipeline/BaseVideoEffect.h"

class CZoomEffect : public CBaseVideoEffect {
public:
    static constexpr float kNoZoom = 100.0f;
    static constexpr float kMaxZoom = 1000.0f;

    CZoomEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime);
    ~CZoomEffect() override;

    // GUI thread. The zoom in percent, limited to 100..1000 (100 = none; not a number = 100);
    // the centre is then moved so that the window stays inside the frame.
    void SetZoom(float percent);
    // GUI thread. Fractions of the frame's width and height, x from the left, y from the bottom
    // row; moved so that the window stays inside the frame.
    void SetCenter(float x, float y);
    float GetZoom() const;
    void GetCenter(float* x, float* y) const;
    // Moves the stored centre so that the window around it lies inside the frame.
    void NormalizeCenter();

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    bool LeavesFramesUnchanged() const override;

    // The window's corner (fractions) and size for a zoom and a centre, in single precision.
    struct Window {
        float x0, y0, size, centerX, centerY;
    };
    static Window ComputeWindow(float zoom, float centerX, float centerY);

private:
    std::atomic<float> zoom_{kNoZoom};
    std::atomic<float> centerX_{0.0f};
    std::atomic<float> centerY_{0.0f};
    cv::Mat zoomBuffer_;  // frame-pump thread
};
