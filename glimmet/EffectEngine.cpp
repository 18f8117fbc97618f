#include "glimmet/EffectEngine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "glimmet/BackgroundBlend.h"
#include "glimmet/ColorOps.h"
#include "glimmet/Stripes.h"

namespace glimmet {
namespace {

constexpr const char* kFaceCascadeName = "/GMdata/haarcascade_frontalface_alt.xml";
constexpr const char* kEyeCascadeName = "/GMdata/eye_8.xml";
constexpr float kDetectionScale = 1.3f;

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
        state_ = mask_.pixels.empty() ? kReady : kReadyWithMask;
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

// Every image anew at the new size; the video background stops.
void CEffectEngine::CreateImages() {
    reader_.reset();
    const cv::Size size(width_, height_);
    working_.create(size, CV_8UC3);
    grey_.create(size, CV_8UC1);
    detection_.create(cvRound(height_ / kDetectionScale), cvRound(width_ / kDetectionScale), CV_8UC1);
    currentGrey_.create(size, CV_8UC1);
    previousGrey_.create(size, CV_8UC1);
    currentPyramid_.clear();
    previousPyramid_.clear();
    for (cv::Mat* image : {&reference_, &brightReference_, &darkReference_, &smoothed_, &difference_, &background_})
        image->create(size, CV_8UC3);
    for (cv::Mat* image : {&differenceGrey_, &accumulated_, &replaceMask_}) image->create(size, CV_8UC1);
}

void CEffectEngine::ResetTracking() {
    face_ = FaceGeometry{};
    redetect_ = false;
    detectionStage_ = 0;
    trackingState_ = -1;
    previousPyramidReady_ = false;
}

void CEffectEngine::CopyIn(const uint8_t* frame, cv::Mat& image) const {
    const cv::Mat source(height_, width_, CV_8UC3, const_cast<uint8_t*>(frame));
    if (flipRows_) cv::flip(source, image, 0);
    else source.copyTo(image);
}

void CEffectEngine::CopyOut(const cv::Mat& image, uint8_t* frame) const {
    cv::Mat target(height_, width_, CV_8UC3, frame);
    if (flipRows_) cv::flip(image, target, 0);
    else image.copyTo(target);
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
    maskType_ = type;
    maskAspect_ = static_cast<float>(width) / static_cast<float>(height);
    mask_ = MaskPicture{std::vector<uint8_t>(bgra, bgra + static_cast<size_t>(width) * height * 4), width, height};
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

// ---- Face masks -------------------------------------------------------------------------

int CEffectEngine::ProcessMask(uint8_t* frame, int mode) {
    if (state_ != kReadyWithMask || frame == nullptr) return 0;
    CopyIn(frame, working_);  // tracked, searched and drawn on
    const bool tracked = !redetect_ && detectionStage_ == 4 && TrackFace(working_) == 1;
    if (!tracked) {
        if (DetectFace(working_) != 4) return 1;
        smoothing_ = Smoothing{};
        trackingState_ = -1;
        redetect_ = false;
    }
    const float angle = face_.angle;
    if (mode == 1 || mode == 2) ObscureEyeBand(mode, angle);
    else PlaceMask(angle);
    CopyOut(working_, frame);
    return 1;
}

int CEffectEngine::DetectFace(const cv::Mat& upright) {
    try {
        cv::cvtColor(upright, grey_, cv::COLOR_BGR2GRAY);
        cv::resize(grey_, detection_, detection_.size(), 0, 0, cv::INTER_AREA);
        cv::equalizeHist(detection_, detection_);
        std::vector<cv::Rect> found;
        SearchFaces(found);
        bool barsCovered = false;
        int stage = FeaturesOfClusters(found, barsCovered);
        if (stage == 4) return stage;
        // A box round something else (no eyes in it) does not hide a small face.
        SearchSmallFaces(found);
        if (!found.empty()) stage = FeaturesOfClusters(found, barsCovered);
        if (stage == 0) detectionStage_ = 0;
        return stage;
    } catch (const cv::Exception&) {
        return 0;
    }
}

// The clusters' faces are tried in turn until one shows both eyes: the boxes' order differs from
// search to search (the cascade runs on OpenCV's workers), and a cluster round a letterboxed
// movie's rocket won about one detection in seven at 1366 x 768 over the face's, as large.
// A face whose brow a dark bar cuts (a movie fitted into a frame of another shape, or one with
// bars of its own) was found, the bar taken for its forehead, but the eye cascade missed an eye
// without its upper lid. Eyes not both found are looked for once more with the bars covered by
// the picture mirrored at its edges; the picture's edge row repeated over a bar, or a flat grey,
// found both under fewer cuts. Only then: the mirrored lids drew the eyes found up toward the
// bar, and the tracking points placed there were lost on every frame. The face search keeps
// the bars.
int CEffectEngine::FeaturesOfClusters(const std::vector<cv::Rect>& found, bool& barsCovered) {
    constexpr size_t kMostFacesTried = 3;
    std::vector<cv::Rect> faces;
    FindFaceClusters(found, faces);
    if (faces.size() > kMostFacesTried) faces.resize(kMostFacesTried);
    int stage = 0;
    for (const cv::Rect& face : faces)
        if ((stage = FindFeatures(face)) == 4) return stage;
    if (faces.empty() || barsCovered) return stage;
    barsCovered = true;
    if (!CoverBars()) return stage;
    for (const cv::Rect& face : faces)
        if ((stage = FindFeatures(face)) == 4) return stage;
    return stage;
}

// Covers the grey image's dark bars with the picture mirrored at its edges: false without bars.
bool CEffectEngine::CoverBars() {
    const cv::Rect picture = PictureBetweenBars(grey_);
    if (picture.size() == grey_.size()) return false;
    const cv::Mat inside = grey_(picture).clone();
    cv::copyMakeBorder(inside, grey_, picture.y, grey_.rows - picture.br().y, picture.x, grey_.cols - picture.br().x,
                       cv::BORDER_REFLECT);
    return true;
}

// The rows and columns inside the dark bars at the frame's edges: those where some pixel is
// brighter than a bar.
cv::Rect CEffectEngine::PictureBetweenBars(const cv::Mat& grey) {
    constexpr int kBarLevel = 24;
    const auto lit = [&grey](const cv::Mat& line) {
        double brightest = 0;
        cv::minMaxLoc(line, nullptr, &brightest);
        return brightest > kBarLevel;
    };
    int top = 0, bottom = grey.rows, left = 0, right = grey.cols;
    while (top < bottom && !lit(grey.row(top))) ++top;
    while (bottom > top && !lit(grey.row(bottom - 1))) --bottom;
    if (top == bottom) return cv::Rect(0, 0, grey.cols, grey.rows);
    const cv::Mat rows = grey.rowRange(top, bottom);
    while (left < right && !lit(rows.col(left))) ++left;
    while (right > left && !lit(rows.col(right - 1))) --right;
    return cv::Rect(left, top, right - left, bottom - top);
}

// The eye band and the eye regions lie fixed numbers of pixels inside the face box, right for
// faces from some 96 pixels up (a fifth of a 640 x 480 frame): 30 pixels below the top of a
// face of 50 lies below its eyes, and faces under 64 pixels lost their eyes. A smaller face has
// its eyes looked for in the grey image scaled up until the face is 96 pixels wide, and the
// geometry found is scaled back to the frame.
int CEffectEngine::FindFeatures(const cv::Rect& found) {
    constexpr int kSmallestEyeSearchFace = 96;
    const double scale = std::max(1.0, double(kSmallestEyeSearchFace) / found.width);
    if (scale > 1) cv::resize(grey_, eyeSearch_, cv::Size(), scale, scale, cv::INTER_LINEAR);
    const cv::Mat& grey = scale > 1 ? eyeSearch_ : grey_;
    const cv::Rect face = scale > 1 ? cv::Rect(cvRound(found.x * scale), cvRound(found.y * scale),
                                               cvRound(found.width * scale), cvRound(found.height * scale))
                                    : found;
    face_.left = face.x;
    face_.bandTop = face.y + 30;
    face_.right = face.x + face.width;
    const int bottom = face.y + face.height;
    const int t = static_cast<int>((bottom - face_.bandTop) / -2.2);
    face_.bandBottom = face_.bandTop - t;
    face_.centreX = (face_.left + face_.right) / 2;
    face_.centreY = (face.y + bottom) / 2 + 10;
    face_.bandHeight = face_.bandBottom - face_.bandTop;
    face_.faceWidth = face_.right - face_.left;
    detectionStage_ = 1;

    const int half = (face_.right - face_.left) / 2;
    const int top = face_.bandTop - 5, regionHeight = face_.bandBottom - top;
    const cv::Rect leftRegion(face_.left + 10, top, face_.right - half - 5 - (face_.left + 10), regionHeight);
    const cv::Rect rightRegion(face_.left + half + 5, top, face_.right - 10 - (face_.left + half + 5), regionHeight);
    const int stage = leftRegion.width <= 0 || rightRegion.width <= 0 || regionHeight <= 0
                          ? 0
                          : FindEyes(grey, leftRegion, rightRegion);
    if (scale > 1) ScaleFace(1 / scale);
    return stage;
}

// The geometry found in a scaled image, in frame pixels.
void CEffectEngine::ScaleFace(double factor) {
    for (int* value : {&face_.left, &face_.bandTop, &face_.right, &face_.bandBottom, &face_.centreX, &face_.centreY,
                       &face_.rightEyeX, &face_.rightEyeY, &face_.leftEyeX, &face_.leftEyeY, &face_.rightEyeHeight,
                       &face_.leftEyeHeight, &face_.faceWidth, &face_.bandHeight})
        *value = cvRound(*value * factor);
    SetEyeLine();
}

// Clusters the raw detections by their top-left corners (within 70 pixels of a cluster's
// mean) and gives the mean rectangles, in frame pixels, of the clusters: the one that first
// reached the most members first, then the others by their members (none when a box lies
// out of range).
void CEffectEngine::FindFaceClusters(const std::vector<cv::Rect>& found, std::vector<cv::Rect>& faces) {
    constexpr int kRange = 2000, kJoinDistance = 70;
    faces.clear();
    struct Cluster {
        int64_t left = 0, top = 0, right = 0, bottom = 0;
        int count = 0;
    };
    std::vector<Cluster> clusters;
    size_t best = 0;
    for (const cv::Rect& r : found) {
        for (int value : {r.x, r.y, r.width, r.height})
            if (value < -kRange || value > kRange) return;
        const int left = static_cast<int>(kDetectionScale * r.x), top = static_cast<int>(kDetectionScale * r.y);
        const int right = static_cast<int>(kDetectionScale * (r.x + r.width));
        const int bottom = static_cast<int>(kDetectionScale * (r.y + r.height));
        size_t joined = clusters.size();
        for (size_t i = 0; i < clusters.size(); ++i) {
            const Cluster& c = clusters[i];
            if (std::abs(c.left / c.count - left) <= kJoinDistance && std::abs(c.top / c.count - top) <= kJoinDistance) {
                joined = i;
                break;
            }
        }
        if (joined == clusters.size()) clusters.emplace_back();
        Cluster& c = clusters[joined];
        c.left += left, c.top += top, c.right += right, c.bottom += bottom, ++c.count;
        if (c.count > clusters[best].count) best = joined;
    }
    if (clusters.empty()) return;
    std::rotate(clusters.begin(), clusters.begin() + best, clusters.begin() + best + 1);
    std::stable_sort(clusters.begin() + 1, clusters.end(),
                     [](const Cluster& a, const Cluster& b) { return a.count > b.count; });
    for (const Cluster& c : clusters) {
        const int64_t n = c.count;
        faces.emplace_back(int(c.left / n), int(c.top / n), int(c.right / n - c.left / n),
                           int(c.bottom / n - c.top / n));
    }
}

// One search, its windows a factor 1.1 apart from the smallest on. Windows a factor 1.5 apart
// left faces whose size fell between two of them unfound in every frame at one client size and
// found at another. The smallest window takes a face a sixth of the frame's shorter side, since
// a movie fitted into a frame of another shape shows its face smaller: a phone held upright,
// the face a third of its width, shows it at a fifth of a 16:9 frame's height, and so does a
// 16:9 movie whose face is a quarter of its height at 4:3. A 21:9 movie whose face is a fifth
// of its height shows it at an eighth of a 4:3 frame's height: when the first search's face has
// no eyes, or there is none, a second looks for faces from a tenth of the shorter side up to a
// sixth (one search from a tenth cost every detection half as much again at 1920 x 1080); the
// same movie at 352 x 288 showed a box of 120 pixels round its flag and suit. The face's box is
// the mean of the boxes found and the eyes are looked for at fixed distances from its top, so
// boxes narrower than a sixth of the width of the 4:3 frame of the height (0.29 of the height
// in the frame) count only when no wider one was found: boxes round part of a larger face
// pulled the mean down past its eyes.
void CEffectEngine::SearchFaces(std::vector<cv::Rect>& found) {
    constexpr double kWindowStep = 1.1;
    faceCascade_.detectMultiScale(detection_, found, kWindowStep, 0, 0, Window(1 / 6.0));
    const int large = std::max(std::min(width_, height_ * 4 / 3), height_) / 6;
    const auto small = [large](const cv::Rect& box) { return box.width < large; };
    if (!std::all_of(found.begin(), found.end(), small))
        found.erase(std::remove_if(found.begin(), found.end(), small), found.end());
}

// The second search, from a tenth of the shorter side to a sixth, runs on the detection image shrunk
// until its smallest window is 24 pixels, a little above the face cascade's own 20: the
// small windows' many places made it cost two to three times the first search.
void CEffectEngine::SearchSmallFaces(std::vector<cv::Rect>& found) {
    constexpr double kSmallestWindow = 24;
    const cv::Size smallest = Window(0.1), largest = Window(1 / 6.0);
    const double shrink = std::max(1.0, smallest.width / kSmallestWindow);
    const auto shrunk = [shrink](cv::Size size) {
        return cv::Size(cvRound(size.width / shrink), cvRound(size.height / shrink));
    };
    cv::resize(detection_, smallSearch_, shrunk(detection_.size()), 0, 0, cv::INTER_AREA);
    faceCascade_.detectMultiScale(smallSearch_, found, 1.1, 0, 0, shrunk(smallest), shrunk(largest));
    for (cv::Rect& box : found)
        box = cv::Rect(cvRound(box.x * shrink), cvRound(box.y * shrink), cvRound(box.width * shrink),
                       cvRound(box.height * shrink));
}

cv::Size CEffectEngine::Window(double share) const {
    const int side = cvRound(std::min(width_, height_) * share / kDetectionScale);
    return cv::Size(side, side);
}

// One eye in a region of the grey image, looked for at twice the region's size; the boxes
// found are averaged. The region is clamped to the image first.
bool CEffectEngine::DetectEye(const cv::Mat& grey, const cv::Rect& region, bool checkRange, EyeBox& box) {
    constexpr int kRange = 2000;
    const cv::Rect inside = region & cv::Rect(0, 0, grey.cols, grey.rows);
    if (inside.width <= 0 || inside.height <= 0) return false;
    cv::Mat doubled;
    cv::resize(grey(inside), doubled, cv::Size(inside.width * 2, inside.height * 2), 0, 0, cv::INTER_AREA);
    std::vector<cv::Rect> eyes;
    eyeCascade_.detectMultiScale(doubled, eyes, 1.1, 0, 0, cv::Size(8, 8));
    if (eyes.empty()) return false;
    int64_t sums[4] = {0, 0, 0, 0};
    for (const cv::Rect& e : eyes) {
        const int x1 = e.x / 2, y1 = e.y / 2, x2 = (e.x + e.width) / 2, y2 = (e.y + e.height) / 2;
        if (checkRange && (x1 > kRange || y1 > kRange || x2 > kRange || x1 < -kRange || y1 < -kRange || y2 < -kRange))
            return false;
        sums[0] += x1, sums[1] += y1, sums[2] += x2, sums[3] += y2;
    }
    const int64_t n = static_cast<int64_t>(eyes.size());
    box = EyeBox{int(sums[0] / n) + inside.x, int(sums[1] / n) + inside.y, int(sums[2] / n) + inside.x,
                 int(sums[3] / n) + inside.y};
    return true;
}

int CEffectEngine::FindEyes(const cv::Mat& grey, const cv::Rect& leftRegion, const cv::Rect& rightRegion) {
    EyeBox left, right;
    if (!DetectEye(grey, leftRegion, true, left)) return 2;
    detectionStage_ = 2;
    face_.leftEyeX = (left.x1 + left.x2) / 2 + 3;
    face_.leftEyeY = (left.y1 + left.y2) / 2;
    face_.leftEyeHeight = left.y2 - left.y1;
    if (!DetectEye(grey, rightRegion, false, right)) return 2;
    face_.rightEyeX = (right.x1 + right.x2) / 2;
    face_.rightEyeY = (right.y1 + right.y2) / 2;
    face_.rightEyeHeight = right.y2 - right.y1;
    SetEyeLine();
    detectionStage_ = 4;
    return 4;
}

void CEffectEngine::SetEyeLine() {
    face_.eyeDistance = std::abs(face_.rightEyeX - face_.leftEyeX);
    face_.midX = (face_.leftEyeX + face_.rightEyeX) / 2;
    face_.midY = (face_.leftEyeY + face_.rightEyeY) / 2;
    face_.angle = EyeLineAngle(face_.rightEyeX, face_.rightEyeY, face_.leftEyeX, face_.leftEyeY);
}

int CEffectEngine::TrackFace(const cv::Mat& upright) {
    cv::cvtColor(upright, currentGrey_, cv::COLOR_BGR2GRAY);
    if (trackingState_ == -1) {
        PlaceTrackingPoints();
    } else if (trackingState_ > 0) {
        try {
            FollowTrackingPoints();
        } catch (const cv::Exception&) {
            redetect_ = true;  // handled as lost
            trackingState_ = 0;
        }
    }
    std::swap(previousGrey_, currentGrey_);
    std::swap(previousPyramid_, currentPyramid_);
    std::swap(previousPoints_, currentPoints_);
    if (redetect_) return 0;
    if (trackingState_ == 0) trackingState_ = 1;
    return 1;
}

// The face centre and three points across the top of each eye.
void CEffectEngine::PlaceTrackingPoints() {
    currentPoints_.clear();
    currentPoints_.emplace_back(float(face_.centreX), float(face_.centreY));
    for (auto [x, y, height] : {std::tuple{face_.rightEyeX, face_.rightEyeY, face_.rightEyeHeight},
                                std::tuple{face_.leftEyeX, face_.leftEyeY, face_.leftEyeHeight}}) {
        const float top = float(y - height + 2);
        for (int dx : {0, -2, 2}) currentPoints_.emplace_back(float(x + dx), top);
    }
    previousPyramidReady_ = false;
    trackingState_ = 0;
}

void CEffectEngine::FollowTrackingPoints() {
    constexpr int kLevels = 2;
    const cv::Size window(9, 9);
    if (!previousPyramidReady_) cv::buildOpticalFlowPyramid(previousGrey_, previousPyramid_, window, kLevels);
    cv::buildOpticalFlowPyramid(currentGrey_, currentPyramid_, window, kLevels);
    std::vector<float> errors;
    cv::calcOpticalFlowPyrLK(previousPyramid_, currentPyramid_, previousPoints_, currentPoints_, status_, errors,
                             window, kLevels,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 260, 0.001));
    previousPyramidReady_ = true;  // the current pyramid becomes the previous one
    for (size_t i = 0; i < currentPoints_.size(); ++i)
        if (status_[i] == 0) currentPoints_[i] = previousPoints_[i];

    auto rounded = [&](size_t i) { return cv::Point(cvRound(currentPoints_[i].x), cvRound(currentPoints_[i].y)); };
    auto mean = [&](size_t first) {
        const cv::Point sum = rounded(first) + rounded(first + 1) + rounded(first + 2);
        return cv::Point(sum.x / 3, sum.y / 3);
    };
    const cv::Point centre = rounded(0), right = mean(1), left = mean(4);
    face_.centreX = centre.x, face_.centreY = centre.y;
    face_.rightEyeX = right.x, face_.rightEyeY = right.y;
    face_.leftEyeX = left.x, face_.leftEyeY = left.y;
    SetEyeLine();
    const int rise = face_.centreY - face_.midY;
    if (face_.eyeDistance < 16 || std::abs(face_.rightEyeY - face_.leftEyeY) > 50 ||
        std::abs(face_.midX - face_.centreX) > 70 || rise > 70 || rise < 0) {
        redetect_ = true;
        trackingState_ = 0;
    }
}

namespace {

// One step of the placement smoothing: the value moves toward the target with a velocity
// that itself follows; a value of 0 takes the target at once.
void SmoothStep(int target, int& value, int& velocity) {
    if (value == 0) {
        value = target;
        return;
    }
    const int a = (2 * (target - 2 * velocity - value)) / 4;
    value = static_cast<int>(value + velocity + 0.5 * a);
    velocity += a;
}

// The largest side of a mask drawn: 1000 pixels in a 320 x 240 frame (about three of its
// widths), as many times more as the frame is larger. A larger side, or a negative one, comes
// from a measurement gone wrong; a fixed 1000 also left out the hat over a face half the
// height of a 1920 x 1080 frame.
unsigned LargestMaskSide(int width, int height) {
    return static_cast<unsigned>(1000 * std::max({1.0, width / 320.0, height / 240.0}));
}

// (x0, yb) turned about the face centre's height by `angle`.
cv::Point Rotated(int x0, int yb, int centreY, float angle) {
    const float sine = std::sin(angle), cosine = std::cos(angle);
    const int lever = centreY - yb;
    return {static_cast<int>(x0 - sine * lever), static_cast<int>(yb + (1 - cosine) * lever)};
}

}  // namespace

float CEffectEngine::SmoothAngle(float angle) {
    Smoothing& s = smoothing_;
    if (s.angle != 0) {
        const float a = (angle - s.angle - 2 * s.velocityAngle) * 2 * 0.25f;
        angle = s.angle + s.velocityAngle + 0.5f * a;
        s.velocityAngle = static_cast<int>(s.velocityAngle + a);
    }
    s.angle = angle;
    return angle;
}

void CEffectEngine::PlaceMask(float theta) {
    Smoothing& s = smoothing_;
    const int d = face_.eyeDistance, mx = face_.midX, my = face_.midY, cx = face_.centreX, cy = face_.centreY;
    int sizeTarget = 4 * d;
    if (maskType_ == 3 || maskType_ == 4) sizeTarget = 2 * d;
    if (maskType_ == 8) sizeTarget = static_cast<int>(4.4 * d);
    SmoothStep(sizeTarget, s.size, s.velocitySize);
    const int size = s.size;
    float angle = theta;
    cv::Point reference;
    switch (maskType_) {
        case 2:
            angle = SmoothAngle(theta);
            SmoothStep(cx, s.x, s.velocityX);
            SmoothStep(cy, s.y, s.velocityY);
            reference = {s.x, static_cast<int>(s.y - size * 15 * 0.01)};
            break;
        case 3:
        case 4: {
            const int yb = maskType_ == 3 ? static_cast<int>(my + size * 20 * 0.01) : my;
            reference = Rotated((mx + cx) / 2, yb, cy, angle);
            break;
        }
        default: {  // 1 and 8
            angle = SmoothAngle(theta);
            if (maskType_ == 8 && angle != 0) {
                angle += s.velocityAngle / 2.0f;
                s.velocityAngle = 0;
                s.angle = angle;
            }
            const double raise = maskType_ == 8 ? size * 20 * 0.01 : size * 45 * 0.01;
            reference = Rotated((mx + cx) / 2, static_cast<int>(cy - raise), cy, angle);
            break;
        }
    }
    if (maskType_ != 2) {
        SmoothStep(reference.x, s.x, s.velocityX);
        SmoothStep(reference.y, s.y, s.velocityY);
        reference = {s.x, s.y};
    }
    const int height = static_cast<int>(size / maskAspect_);
    const unsigned largest = LargestMaskSide(width_, height_);
    if (static_cast<unsigned>(size) > largest || static_cast<unsigned>(height) > largest) return;
    DrawMaskImage(mask_, working_, reference.x - size / 2, reference.y - height / 2, size, height, angle);
}

void CEffectEngine::ObscureEyeBand(int mode, float theta) {
    Smoothing& s = smoothing_;
    SmoothStep(static_cast<int>(10 * face_.eyeDistance * 0.1 + 60), s.size, s.velocitySize);
    const int size = s.size;
    const int band = static_cast<int>(30 * std::fabs(theta) + size * 20 * 0.01 + 24);
    const cv::Point turned = Rotated((face_.midX + face_.centreX) / 2,
                                     static_cast<int>(face_.midY + size * 15 * 0.01), face_.centreY, theta);
    SmoothStep(turned.x, s.x, s.velocityX);
    SmoothStep(turned.y, s.y, s.velocityY);
    ObscureRegion(working_, mode, mode == 1 ? 8 : 15, s.x - size / 2, s.y - band / 2, size, band);
}

// ---- Background replacement --------------------------------------------------------------

int CEffectEngine::GetBkgSnapshot(uint8_t* frame, int width, int height) {
    if (width != width_ || height != height_ || width_ == 0) {
        backgroundState_ = -1;
        return 0;
    }
    if (frame == nullptr) return 0;
    CopyIn(frame, reference_);
    cv::blur(reference_, reference_, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::add(reference_, cv::Scalar(20, 20, 20, 0), brightReference_);
    cv::subtract(reference_, cv::Scalar(20, 20, 20, 0), darkReference_);
    if (backgroundState_ == -1) backgroundState_ = 0;
    return 1;
}

void CEffectEngine::RestartFaceTracking() {
    redetect_ = true;
    trackingState_ = -1;
}

int CEffectEngine::SetBkg(const void* data, int type, int width, int height) {
    if ((type != 1 && type != 2) || backgroundState_ == -1) return 0;
    if (type == 1) {
        reader_.reset();
        const char* path = static_cast<const char*>(data);
        if (path == nullptr || *path == '\0') return 1;  // the video stops
        // A reader that could not open stays attached but is never read.
        reader_ = std::make_unique<CVideoFileReader>();
        if (!reader_->Open(path) || reader_->GetWidth() <= 0 || reader_->GetHeight() <= 0) return 0;
        backgroundState_ = 1;
    } else {
        if (data == nullptr || width <= 0 || height <= 0 || int64_t(width) * height * 3 > INT_MAX) return 0;
        const cv::Mat picture(height, width, CV_8UC3, const_cast<void*>(data));
        if (picture.size() == background_.size()) picture.copyTo(background_);
        else cv::resize(picture, background_, background_.size(), 0, 0, cv::INTER_AREA);
        backgroundState_ = 2;
    }
    RestartFaceTracking();
    return 1;
}

int CEffectEngine::ProcessBkg(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine) {
    if (backgroundState_ < 1) return backgroundState_ - 1;
    if (frame == nullptr) return 0;
    return ReplaceBackground(frame, snakeEnabled, snakeColor, clipLine);
}

// Thresholds at 20 the grey of |reference − smoothed frame| into the accumulated mask, or
// adds it there.
void CEffectEngine::AccumulateDifference(const cv::Mat& reference, bool first) {
    cv::absdiff(reference, smoothed_, difference_);
    cv::cvtColor(difference_, differenceGrey_, cv::COLOR_BGR2GRAY);
    cv::threshold(differenceGrey_, first ? accumulated_ : differenceGrey_, 20, 255, cv::THRESH_BINARY);
    if (!first) cv::add(accumulated_, differenceGrey_, accumulated_);
}

int CEffectEngine::ReplaceBackground(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine) {
    CopyIn(frame, working_);
    cv::blur(working_, smoothed_, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    AccumulateDifference(reference_, true);
    cv::add(smoothed_, cv::Scalar(12, 12, 12, 0), smoothed_);
    AccumulateDifference(brightReference_, false);
    cv::subtract(smoothed_, cv::Scalar(24, 24, 24, 0), smoothed_);
    AccumulateDifference(darkReference_, false);
    cv::dilate(accumulated_, accumulated_, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
    cv::blur(accumulated_, accumulated_, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    DrawOutlines(accumulated_, replaceMask_);
    const double replaced = FillReplacedArea(clipLine);
    cv::threshold(replaceMask_, replaceMask_, 50, 0, cv::THRESH_TOZERO_INV);
    cv::blur(replaceMask_, replaceMask_, cv::Size(13, 13), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    // A stopped video (no reader) leaves its last picture as the background.
    if (backgroundState_ == 1 && reader_ && !ReadVideoFrame()) return -1;
    BlendBackground(working_, background_, replaceMask_, snakeEnabled != 0, snakeColor, frame, flipRows_);
    return replaced * 100 / pixelCount_ < 15 ? 0 : 1;
}

// The clip line, then the fills from the top corners: the area they reach is replaced. The
// mask is 50 there afterwards.
double CEffectEngine::FillReplacedArea(int clipLine) {
    if (clipLine != 0) {
        const int percent = flipRows_ ? 100 - clipLine : clipLine;
        const int y = static_cast<int>(static_cast<int64_t>(height_) * percent / 100);
        cv::line(replaceMask_, cv::Point(0, y), cv::Point(width_ - 1, y), cv::Scalar(0), 2, cv::LINE_8);
    }
    cv::Rect bounds;
    double area = cv::floodFill(replaceMask_, cv::Point(0, 0), cv::Scalar(50), &bounds, cv::Scalar(0), cv::Scalar(0), 8);
    if (bounds.width < width_ - 1)
        area += cv::floodFill(replaceMask_, cv::Point(width_ - 1, 0), cv::Scalar(50), nullptr, cv::Scalar(0),
                              cv::Scalar(0), 8);
    return area;
}

// The video's latest frame into the background image; false when there is none.
bool CEffectEngine::ReadVideoFrame() {
    if (!reader_ || !reader_->IsRunning()) return false;
    std::vector<uint8_t> pixels = reader_->GetFrame();
    if (pixels.empty()) return false;
    const cv::Mat video(reader_->GetHeight(), reader_->GetWidth(), CV_8UC3, pixels.data());
    if (video.size() == background_.size()) {
        cv::flip(video, background_, 0);
    } else {
        cv::Mat upright;
        cv::flip(video, upright, 0);
        cv::resize(upright, background_, background_.size(), 0, 0, cv::INTER_LINEAR_EXACT);
    }
    return true;
}

}  // namespace glimmet
