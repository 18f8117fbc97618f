#include "glimmet/EffectEngine.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "glimmet/ColorOps.h"
#include "glimmet/Stripes.h"

namespace glimmet {
namespace {

constexpr const char* kFaceCascadeName = "/GMdata/haarcascade_frontalface_alt.xml";
constexpr const char* kEyeCascadeName = "/GMdata/eye_8.xml";
constexpr double kDetectionScale = 1.3;

// Byte offsets of the lens tables and the frame size in bytes are 32-bit.
bool SizeIsValid(int width, int height) {
    if (width <= 0 || height == 0 || height == INT_MIN) return false;
    return static_cast<int64_t>(width) * std::abs(height) * 3 <= INT_MAX;
}

bool IsLensKind(int kind) { return kind >= 1 && kind <= 7; }

// The accepted mask size of a mask type; 0 × 0 for a type that is not accepted.
cv::Size MaskSizeOfType(int type) {
    switch (type) {
        case 1: case 2: case 8: return {200, 190};
        case 3: case 4: return {100, 90};
        default: return {0, 0};
    }
}

void Mirror(uint8_t* frame, int width, int height) {
    const int half = width / 2;
    ForEachStripe(height, kStripePixels / width + 1, [&](int beginRow, int endRow) {
        for (int y = beginRow; y < endRow; ++y) {
            uint8_t* row = frame + static_cast<size_t>(y) * width * 3;
            for (int x = half; x < width; ++x) std::memcpy(row + x * 3, row + (width - x) * 3, 3);
        }
    });
}

// Alien's 25 × 25 box filter or Ghost's 5 × 5 Gaussian. OpenCV runs its Gaussian on its
// workers itself; its box filter runs on one thread, so it gets bands (a Gaussian over a band
// can differ from the whole in the last bit, a box filter cannot).
void BlurBrightPlane(const cv::Mat& plane, cv::Mat& blurred, bool box) {
    if (!box) {
        cv::GaussianBlur(plane, blurred, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
        return;
    }
    FilterInBands(plane, blurred, [](const cv::Mat& source, cv::Mat& destination) {
        cv::blur(source, destination, cv::Size(25, 25), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    });
}

}  // namespace

int CEffectEngine::Init(const char* dataFolder, int width, int height) {
    if (!SizeIsValid(width, height)) {
        state_ = kNotReady;
        return 0;
    }
    width_ = width;
    flipRows_ = height > 0;
    height_ = std::abs(height);
    pixelCount_ = width_ * height_;
    lensKind_ = 0;
    if (firstInit_) {
        if (!LoadCascades(dataFolder ? dataFolder : "")) return 0;
        state_ = kReady;
    } else if (state_ == kNotReady) {
        // Only an initialisation with an invalid size makes a loaded engine "not ready";
        // a valid one makes it ready again, with its mask image if it holds one.
        state_ = mask_.empty() ? kReady : kReadyWithMask;
    }
    CreateImages();
    ResetTracking();
    backgroundState_ = -1;
    firstInit_ = false;
    fireWarmUp_ = true;
    fire_.Resize(width_, height_);
    return 1;
}

// Both cascades or neither: a folder that lacks one leaves the engine as it was, so the
// next initialisation tries again.
bool CEffectEngine::LoadCascades(const std::string& dataFolder) {
    cv::CascadeClassifier face, eyes;
    try {
        if (!face.load(dataFolder + kFaceCascadeName) || !eyes.load(dataFolder + kEyeCascadeName)) return false;
    } catch (const cv::Exception&) {
        return false;  // a file that is not a cascade
    }
    faceCascade_ = face;
    eyeCascade_ = eyes;
    return true;
}

void CEffectEngine::CreateImages() {
    working_.create(height_, width_, CV_8UC3);
    grey_.create(height_, width_, CV_8UC1);
    detection_.create(cvRound(height_ / kDetectionScale), cvRound(width_ / kDetectionScale), CV_8UC1);
}

void CEffectEngine::ResetTracking() {
    redetect_ = false;
    detectionStage_ = 0;
    trackingState_ = -1;
}

int CEffectEngine::ProcessColor(uint8_t* frame, int kind) {
    switch (kind) {
        case 16: case 17: case 25:
            if (frame == nullptr) return 0;
            ApplyColorOp(frame, pixelCount_, kind);
            return 1;
        case 18: case 24:
            if (frame == nullptr || pixelCount_ == 0) return 0;
            BlurredColor(frame, kind);
            return 1;
        default:
            return -1;
    }
}

// Alien (18) and Ghost (24): the recolour of operation 18 and a bright-pass, blurred, then
// screen-blended with the frame as it was after the recolour (Alien) or before it (Ghost).
// The bright-pass goes to planes of its own, so the frame itself is the blend's other half
// (the blend is symmetric) and nothing is copied; the planes hold only what differs (the
// recolour makes blue and green equal; Ghost's bright-pass is grey), so the blur has less to
// do. The blurs run on the caller's rows directly: their kernels and borders are symmetric,
// so the result does not depend on the row order.
void CEffectEngine::BlurredColor(uint8_t* frame, int kind) {
    const bool alien = kind == 18;
    const int planes = alien ? 2 : 1;
    for (int i = 0; i < planes; ++i) bright_[i].create(height_, width_, CV_8UC1);
    AlienBrightPass(frame, {bright_[0].data, alien ? bright_[1].data : nullptr}, pixelCount_, alien ? 19 : 20, alien);
    for (int i = 0; i < planes; ++i) BlurBrightPlane(bright_[i], blurred_[i], alien);
    ScreenBlend(frame, {blurred_[0].data, blurred_[planes - 1].data}, pixelCount_);
}

int CEffectEngine::ProcessLens(uint8_t* frame, int kind) {
    if (lensKind_ == -1) return -2;
    if (!IsLensKind(kind)) return -1;
    if (frame == nullptr) return 0;
    if (kind != lensKind_) {
        lensKind_ = kind;
        if (kind == 1) lens_.BuildWarpTable(width_, height_);
        if (kind >= 3) lens_.BuildLensMap(width_, height_, kind);
    }
    if (kind == 1) {
        lens_.ApplyWarp(frame, width_, height_);
    } else if (kind == 2) {
        Mirror(frame, width_, height_);
    } else if (const uint8_t* distorted = lens_.GatherLensMap(frame, pixelCount_)) {
        // The smoothing reads the distorted copy and writes the frame: no copy in between.
        const cv::Mat source(height_, width_, CV_8UC3, const_cast<uint8_t*>(distorted));
        cv::Mat image(height_, width_, CV_8UC3, frame);
        cv::GaussianBlur(source, image, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
    }
    return 1;
}

int CEffectEngine::ProcessFire(uint8_t* frame) {
    if (state_ == kNotReady) return -2;
    if (frame == nullptr) return 0;
    if (fireWarmUp_) {
        fire_.Advance(100);
        fireWarmUp_ = false;
    }
    fire_.Render(frame);
    return 1;
}

int CEffectEngine::SetMaskImage(const uint8_t* bgra, int width, int height, int type, int quality) {
    if (state_ == kNotReady) return -3;
    cv::Size accepted = MaskSizeOfType(type);
    if (quality != 100 || accepted.width == 0 || accepted != cv::Size(width, height)) return -2;
    if (bgra == nullptr) return -1;
    maskWidth_ = width;
    maskHeight_ = height;
    maskType_ = type;
    maskAspect_ = static_cast<float>(width) / static_cast<float>(height);
    mask_.assign(bgra, bgra + static_cast<size_t>(width) * height * 4);
    state_ = kReadyWithMask;
    redetect_ = true;
    return 1;
}

int CEffectEngine::TestMaskImage(int width, int height, int type, int quality) {
    if (quality != 100) return -1;
    cv::Size accepted = MaskSizeOfType(type);
    if (accepted.width == 0) return -2;
    if (accepted != cv::Size(width, height)) return -3;
    return 1;
}

// Face detection and mask drawing are not part of this build: a frame is handled as one in
// which no face was found.
int CEffectEngine::ProcessMask(uint8_t* frame, int /*mode*/) {
    if (state_ != kReadyWithMask || frame == nullptr) return 0;
    return 1;
}

// Background replacement is not part of this build: no empty-scene reference is ever
// stored, so every background call answers as it does before the first snapshot.
int CEffectEngine::GetBkgSnapshot(uint8_t* /*frame*/, int width, int height) {
    if (width != width_ || height != height_) backgroundState_ = -1;
    return 0;
}

int CEffectEngine::SetBkg(const void* /*data*/, int /*type*/, int /*width*/, int /*height*/) {
    return 0;  // refused: there is no reference to replace against
}

int CEffectEngine::ProcessBkg(uint8_t* /*frame*/, int /*snakeEnabled*/, uint32_t /*snakeColor*/, int /*clipLine*/) {
    return backgroundState_ - 1;  // -2: no empty-scene reference
}

}  // namespace glimmet
