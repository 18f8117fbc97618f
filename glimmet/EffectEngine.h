#pragma once
// The one engine behind the library's exported calls: the frame size of the last
// initialisation, the face cascades, the working images, the lens tables and the fire.
// Not thread-safe: the library's caller serialises every call.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/objdetect.hpp>

#include "glimmet/FireRoutine.h"
#include "glimmet/LensTables.h"

namespace glimmet {

class CEffectEngine {
public:
    CEffectEngine() = default;
    CEffectEngine(const CEffectEngine&) = delete;
    CEffectEngine& operator=(const CEffectEngine&) = delete;

    // Results as the exports of the same name give them (glimmet/GlimmetExports.h).
    int Init(const char* dataFolder, int width, int height);
    int ProcessColor(uint8_t* frame, int kind);
    int ProcessLens(uint8_t* frame, int kind);
    int ProcessFire(uint8_t* frame);
    int SetMaskImage(const uint8_t* bgra, int width, int height, int type, int quality);
    static int TestMaskImage(int width, int height, int type, int quality);
    int ProcessMask(uint8_t* frame, int mode);
    int GetBkgSnapshot(uint8_t* frame, int width, int height);
    int SetBkg(const void* data, int type, int width, int height);
    int ProcessBkg(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine);

private:
    enum State { kNotReady = -1, kReady = 0, kReadyWithMask = 1 };

    bool LoadCascades(const std::string& dataFolder);
    void CreateImages();
    void ResetTracking();
    void BlurredColor(uint8_t* frame, int kind);

    int width_ = 0;
    int height_ = 0;
    int pixelCount_ = 0;
    int lensKind_ = -1;  // -1 until the first _GM_init
    bool firstInit_ = true;
    bool fireWarmUp_ = true;
    int maskType_ = 0;
    int state_ = kNotReady;
    bool flipRows_ = true;  // the caller's rows run bottom-up

    cv::CascadeClassifier faceCascade_;
    cv::CascadeClassifier eyeCascade_;
    cv::Mat working_;    // width × height, 3 channels, upright
    cv::Mat grey_;       // width × height, 1 channel
    cv::Mat detection_;  // the grey image scaled by 1 / kDetectionScale

    // Face masks.
    std::vector<uint8_t> mask_;  // BGRA, rows top-down
    int maskWidth_ = 0;
    int maskHeight_ = 0;
    float maskAspect_ = 0;
    bool redetect_ = false;
    int detectionStage_ = 0;
    int trackingState_ = -1;

    // Background replacement: -1 no empty-scene reference, 0 reference only, 1 video, 2 picture.
    int backgroundState_ = -1;

    CLensTables lens_;
    cv::Mat bright_[2];   // the bright-pass planes of a blurred colour kind
    cv::Mat blurred_[2];  // the same, blurred
    CFireRoutine fire_;
};

}  // namespace glimmet
