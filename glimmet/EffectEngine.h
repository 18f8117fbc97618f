#pragma once
// The one engine behind the library's exported calls: the frame size of the last
// initialisation, the face cascades, the working images, the face masks and their tracking,
// the background replacement, the lens tables and the fire.
// Not thread-safe: the library's caller serialises every call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/objdetect.hpp>

#include "glimmet/FireRoutine.h"
#include "glimmet/LensTables.h"
#include "glimmet/MaskDrawing.h"
#include "glimmet/VideoFileReader.h"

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

    // Where the last detection or tracking step put the face, in upright frame pixels.
    struct FaceGeometry {
        int left = 0, bandTop = 0, right = 0, bandBottom = 0;
        int centreX = 0, centreY = 0;
        int rightEyeX = 0, rightEyeY = 0, leftEyeX = 0, leftEyeY = 0;
        int rightEyeHeight = 0, leftEyeHeight = 0;
        int faceWidth = 0, bandHeight = 0;
        int eyeDistance = 0, midX = 0, midY = 0;
        float angle = 0;  // radians; positive when the left eye lies lower
    };
    // The smoothing of the mask placement; a value of 0 means "no previous value".
    struct Smoothing {
        int x = 0, y = 0, velocityX = 0, velocityY = 0, size = 0, velocitySize = 0, velocityAngle = 0;
        float angle = 0;
    };
    // One eye found in the doubled region at (regionX, regionY): its mean box in region pixels.
    struct EyeBox {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };

    bool LoadCascades(const std::string& dataFolder);
    void CreateImages();
    void ResetTracking();
    void BlurredColor(uint8_t* frame, int kind);
    // Copies the caller's frame into an upright image of the frame's size, and back.
    void CopyIn(const uint8_t* frame, cv::Mat& image) const;
    void CopyOut(const cv::Mat& image, uint8_t* frame) const;

    // Finds the face and both eyes in the upright frame: the detection stage reached (0 nothing,
    // 1 a face, 2 the left eye, 4 both eyes), the face geometry updated up to that stage.
    int DetectFace(const cv::Mat& upright);
    // Follows the face's seven points from the previous upright frame: 1 while the geometry
    // still looks like a face, 0 when it was lost (a new detection is then asked for).
    int TrackFace(const cv::Mat& upright);
    // The first face of the boxes found with both eyes, its geometry set: the detection stage
    // reached, 0 without a face. Covers the bars (once per detection: `barsCovered`) when no
    // face shows both eyes.
    int FeaturesOfClusters(const std::vector<cv::Rect>& found, bool& barsCovered);
    void FindFaceClusters(const std::vector<cv::Rect>& found, std::vector<cv::Rect>& faces);
    bool CoverBars();
    // The rectangle inside the dark rows and columns at an image's edges.
    static cv::Rect PictureBetweenBars(const cv::Mat& grey);
    // The face cascade's raw boxes in the detection image from a sixth of the frame's shorter
    // side up; the small ones only when no large one was found.
    void SearchFaces(std::vector<cv::Rect>& found);
    // The face cascade's raw boxes from a tenth of the shorter side to a sixth.
    void SearchSmallFaces(std::vector<cv::Rect>& found);
    // A square window of the detection image, its side that share of the frame's shorter side.
    cv::Size Window(double share) const;
    // Finds the eyes round a face box of the frame and sets the face geometry: the detection
    // stage reached.
    int FindFeatures(const cv::Rect& face);
    int FindEyes(const cv::Mat& grey, const cv::Rect& leftRegion, const cv::Rect& rightRegion);
    bool DetectEye(const cv::Mat& grey, const cv::Rect& region, bool checkRange, EyeBox& box);
    // Scales the face geometry by a factor.
    void ScaleFace(double factor);
    void SetEyeLine();
    void PlaceTrackingPoints();
    void FollowTrackingPoints();
    void PlaceMask(float angle);
    void ObscureEyeBand(int mode, float angle);
    float SmoothAngle(float angle);

    int ReplaceBackground(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine);
    double FillReplacedArea(int clipLine);
    bool ReadVideoFrame();
    void AccumulateDifference(const cv::Mat& reference, bool first);
    void RestartFaceTracking();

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
    cv::Mat smallSearch_;  // the detection image shrunk for the search of small faces
    cv::Mat eyeSearch_;    // the grey image scaled up round a small face

    // Face masks.
    MaskPicture mask_;  // BGRA, rows top-down
    float maskAspect_ = 0;
    bool redetect_ = false;
    int detectionStage_ = 0;
    FaceGeometry face_;
    Smoothing smoothing_;

    // Face tracking: -1 place the points, 0 points placed or tracking lost, 1 tracking.
    int trackingState_ = -1;
    cv::Mat currentGrey_, previousGrey_;
    std::vector<cv::Mat> currentPyramid_, previousPyramid_;
    bool previousPyramidReady_ = false;
    std::vector<cv::Point2f> currentPoints_, previousPoints_;
    std::vector<uint8_t> status_;

    // Background replacement: -1 no empty-scene reference, 0 reference only, 1 video, 2 picture.
    int backgroundState_ = -1;
    cv::Mat reference_, brightReference_, darkReference_;  // the blurred empty scene, ±20
    cv::Mat smoothed_, difference_, differenceGrey_, accumulated_;
    cv::Mat replaceMask_;  // 50 where the scene is replaced, 0 where the camera stays
    cv::Mat background_;   // upright
    std::unique_ptr<CVideoFileReader> reader_;

    CLensTables lens_;
    cv::Mat bright_[2];   // the bright-pass planes of a blurred colour kind
    cv::Mat blurred_[2];  // the same, blurred
    CFireRoutine fire_;
};

}  // namespace glimmet
