// The 3D masks rendered offscreen with EGL (llvmpipe without a GPU): frames without a face,
// the face photograph at 1280 x 720 and the mask's proportions at every frame shape, scripted
// poses for losing the head and the robot head's return, the detection schedule, missing
// files, and a real effect stack whose frames run on another thread than Start.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "app/CoverScale.h"
#include "app/Utilities.h"
#include "effects/CylAux.h"
#include "effects/CylHeadTracker.h"
#include "effects/FaceFinder.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/IHeadTracker.h"
#include "effects/Mask3DEffect.h"
#include "pipeline/EffectStack.h"
#include "pipeline/IEffectStackHost.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/masks3d/FacePicture.h"

namespace {

// A frame holding a top-down picture; frames keep their rows bottom-up.
Frame BottomUpFrame(const cv::Mat& topDown) {
    Frame frame(topDown.cols, topDown.rows);
    cv::Mat target = frame.mat();
    cv::flip(topDown, target, 0);
    return frame;
}

namespace fs = std::filesystem;

CvCylHeadConfig Pose(float tx, float ty, float tz, float rx = 0, float ry = 0, float rz = 0) {
    CvCylHeadConfig pose;
    pose.tx = tx, pose.ty = ty, pose.tz = tz, pose.rx = rx, pose.ry = ry, pose.rz = rz;
    pose.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1};
    return pose;
}

// What a scripted tracker does and what it was asked.
struct Script {
    bool face = true;
    CylRect rect{66, 40, 44, 54};
    std::deque<CvCylHeadConfig> poses;  // one per track; none left: the track fails
    int created = 0, detections = 0, tracks = 0;
    std::vector<std::array<float, 3>> inits;  // depth, height, focal
    // The looks around the model: the picture's size, the area and the faces' heights asked for.
    struct NearLook {
        cv::Size picture;
        cv::Rect area;
        int minHeight, maxHeight;
    };
    std::vector<NearLook> nearLooks;
};

class ScriptedTracker : public IHeadTracker {
public:
    explicit ScriptedTracker(Script& script) : script_(script) { ++script_.created; }
    bool LoadCascade(const std::string& path) override { return fs::exists(path); }
    bool CreateContext() override { return true; }
    // The script's face is in small-frame pixels; the detector is given a larger picture.
    int DetectFace(const cv::Mat& picture, CylRect* face) override {
        ++script_.detections;
        const float sx = float(picture.cols) / CMask3DEffect::kSmallWidth, sy = float(picture.rows) / CMask3DEffect::kSmallHeight;
        const CylRect& r = script_.rect;
        *face = {int(std::lrint(r.x * sx)), int(std::lrint(r.y * sy)), int(std::lrint(r.width * sx)),
                 int(std::lrint(r.height * sy))};
        return script_.face ? 1 : 0;
    }
    int DetectFaceNear(const cv::Mat& picture, const cv::Rect& area, int minHeight, int maxHeight,
                       CylRect* face) override {
        script_.nearLooks.push_back({picture.size(), area, minHeight, maxHeight});
        return DetectFace(picture, face);
    }
    int InitModel(const cv::Mat&, const CylRect&, float depth, float height, float focal) override {
        script_.inits.push_back({depth, height, focal});
        pose_ = Pose(0, 0, 0.5f);
        return 0;
    }
    int TrackModel(const cv::Mat&) override {
        ++script_.tracks;
        if (script_.poses.empty()) return -2;
        pose_ = script_.poses.front();
        script_.poses.pop_front();
        return 0;
    }
    void GetModelPosition(CvCylHeadConfig* config) override { *config = pose_; }
    void GetProjection(CvCylProjection* projection) override {
        projection->height = 0.2f;
        projection->radius = 0.08f;
    }
    float GetFocalLength() const override { return 150; }

private:
    Script& script_;
    CvCylHeadConfig pose_ = Pose(0, 0, 0.5f);
};

// A milliseconds clock the test moves.
struct TestClock {
    std::atomic<uint32_t> now{1000};
    CMask3DEffect::Clock function() {
        return [this] { return now.load(); };
    }
};

std::unique_ptr<CMask3DEffect> MakeEffect(int kind, Script* script = nullptr, TestClock* clock = nullptr,
                                          std::string dataFolder = {}) {
    CMask3DEffect::Seams seams;
    if (script) seams.tracker = [script] { return std::make_unique<ScriptedTracker>(*script); };
    if (clock) seams.clock = clock->function();
    seams.dataFolder = std::move(dataFolder);
    return std::make_unique<CMask3DEffect>(nullptr, "Face accessories", "Mask", "Pelzora LLC", 0, kind, seams);
}

// A smooth picture without a face; rows padded when the width is not a multiple of 4.
Frame Gradient(int width, int height, int seed = 0) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = frame.view().row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / width + seed), p[1] = uint8_t(y * 255 / height), p[2] = uint8_t((x + y + seed) & 255);
        }
        std::memset(frame.view().row(y) + width * 3, 0xEE, size_t(frame.stride() - width * 3));
    }
    return frame;
}

bool SameBytes(const Frame& a, const Frame& b) {
    return a.byteSize() == b.byteSize() && std::memcmp(a.data(), b.data(), a.byteSize()) == 0;
}

// Rows top-down: the bounding box of the pixels that differ, and the pixels themselves.
struct Changes {
    int count = 0;
    cv::Rect box;
    std::vector<cv::Vec3b> pixels;
};

Changes Changed(const Frame& before, const Frame& after) {
    Changes changes;
    int minX = after.width(), minY = after.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < after.height(); ++y) {
        const uint8_t* a = before.view().row(y);
        const uint8_t* b = after.view().row(y);
        for (int x = 0; x < after.width(); ++x) {
            if (std::memcmp(a + 3 * x, b + 3 * x, 3) == 0) continue;
            ++changes.count;
            const int top = after.height() - 1 - y;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, top), maxY = std::max(maxY, top);
            changes.pixels.push_back(cv::Vec3b(b[3 * x], b[3 * x + 1], b[3 * x + 2]));
        }
    }
    if (changes.count) changes.box = cv::Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    return changes;
}

// Runs one frame (a copy of `source`) through the effect; the frame as it came out.
Frame RunFrame(CMask3DEffect& effect, const Frame& source, int* result = nullptr) {
    Frame frame = source.clone();
    const int r = effect.ProcessFrame(frame.view());
    if (result) *result = r;
    return frame;
}

int Started(CMask3DEffect& effect, int width, int height) {
    effect.SetFrameSize(0, 0, width, height);
    return effect.Start();
}

TEST(Mask3DEffect, StartAtZeroSizeBuildsNothing) {
    Script script;
    auto effect = MakeEffect(CMask3DEffect::kCat, &script);
    EXPECT_EQ(effect->Start(), 1);
    EXPECT_EQ(script.created, 0);
    Frame frame = Gradient(16, 16);
    EXPECT_EQ(effect->ProcessFrame(frame.view()), 0);  // not started
    EXPECT_EQ(effect->GetZOrder(), kZOrderDefault);
    EXPECT_EQ(effect->GetStorageKind(), kBuiltInEffect);
    EXPECT_EQ(effect->IsHiddenInBrowser(), 0);
}

TEST(Mask3DEffect, WithoutAFaceTheFrameOrTheRobotsBackgroundShows) {
    // 322 x 240: rows padded by 2 bytes, which the read-back must leave alone.
    const Frame first = Gradient(322, 240), second = Gradient(322, 240, 90);
    for (const int kind : {1, 2, 4, 5, 6, 7}) {
        auto effect = MakeEffect(kind);
        ASSERT_EQ(Started(*effect, 322, 240), 1) << kind;
        for (const Frame* source : {&first, &second, &first}) {
            int result = 0;
            const Frame out = RunFrame(*effect, *source, &result);
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(SameBytes(out, *source)) << kind;
        }
    }
    auto robot = MakeEffect(CMask3DEffect::kRobohead);
    ASSERT_EQ(Started(*robot, 322, 240), 1);
    const Frame a = RunFrame(*robot, first), b = RunFrame(*robot, second);
    EXPECT_TRUE(SameBytes(a, b));  // the background picture, whatever the frame
    EXPECT_GT(Changed(first, a).count, 322 * 240 / 2);
}

TEST(Mask3DEffect, OnTheFaceTexturedKindsCoverTheFaceAfterFiveSteadyDetections) {
    const Frame face = FaceFrame(1280, 720);
    ASSERT_FALSE(face.empty()) << "missing " << FacePicturePath();
    // Where the detector sees the face in the squeezed frame, back in frame pixels.
    cv::Mat squeezed;
    cv::resize(FacePicture(1280, 720), squeezed, cv::Size(176, 144), 0, 0, cv::INTER_LINEAR_EXACT);
    CFaceFinder finder;
    ASSERT_TRUE(finder.Load(CMask3DEffect::DefaultDataFolder() + "haarcascade_frontalface_alt2.xml"));
    AuxMemStorage storage;
    CylRect found;
    ASSERT_EQ(auxDetectFace(&storage, &finder, &squeezed, &found), 1);
    const double sx = 1280.0 / 176, sy = 720.0 / 144;
    const cv::Rect around(int((found.x - found.width * 0.6) * sx), int((found.y - found.height * 0.6) * sy),
                          int(found.width * 2.2 * sx), int(found.height * 2.2 * sy));

    // Each kind's main colour (B, G, R), as the data generator paints it: not a white cylinder.
    struct Kind {
        int kind;
        bool (*painted)(const cv::Vec3b&);
    };
    const Kind kinds[] = {
        {CMask3DEffect::kCat, [](const cv::Vec3b& p) { return p[2] > 180 && p[1] > 100 && p[1] < 180 && p[0] < 90; }},
        {CMask3DEffect::kMonster, [](const cv::Vec3b& p) { return p[1] > 100 && p[2] < 110 && p[0] < 100; }},
        {CMask3DEffect::kKnight, [](const cv::Vec3b& p) { return p[0] >= p[2] && p[0] - p[2] < 30 && p[0] < 240; }},
        {CMask3DEffect::kAlien, [](const cv::Vec3b& p) { return p[1] > 170 && p[2] > 110 && p[2] < 190; }},
        {CMask3DEffect::kPumpkin, [](const cv::Vec3b& p) { return p[2] > 180 && p[0] < 80; }},
    };
    for (const Kind& kind : kinds) {
        auto effect = MakeEffect(kind.kind);
        ASSERT_EQ(Started(*effect, 1280, 720), 1);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_TRUE(SameBytes(RunFrame(*effect, face), face)) << i;
            EXPECT_EQ(effect->GetTrackingState().streak, i);
        }
        const Frame masked = RunFrame(*effect, face);
        EXPECT_EQ(effect->GetTrackingState().initResult, 0);
        EXPECT_EQ(effect->GetTrackingState().trackResult, 0);
        const Changes changes = Changed(face, masked);
        ASSERT_GT(changes.count, 2000) << kind.kind;
        EXPECT_EQ(changes.box & around, changes.box) << "changed " << changes.box << " outside " << around;
        int painted = 0;
        for (const cv::Vec3b& p : changes.pixels) painted += kind.painted(p);
        EXPECT_GT(painted, changes.count / 4) << kind.kind;
    }
}

// The photograph's head and shoulders at their own proportions, as large as the frame allows,
// in the middle of a grey frame (bars at the sides or above and below); their scale in `scale`.
Frame FaceInFrame(int width, int height, double* scale) {
    *scale = std::min(width / 352.0, height / 288.0);
    const int pictureWidth = int(std::lround(352 * *scale)), pictureHeight = int(std::lround(288 * *scale));
    const cv::Mat picture = FacePicture(pictureWidth, pictureHeight);
    if (picture.empty()) return {};
    cv::Mat framed(height, width, CV_8UC3, cv::Scalar::all(96));
    picture.copyTo(framed(cv::Rect((width - pictureWidth) / 2, (height - pictureHeight) / 2, pictureWidth, pictureHeight)));
    return BottomUpFrame(framed);
}

// The tracker sees every frame squeezed to 176 x 144: a 16:9 frame 1.45 times across, a 4:3 one
// 1.09 times. The mask drawn back over the frame keeps the face's own proportions and its size
// against the face whatever the frame's shape, also once the model is fitted anew after a
// client of another shape connected: the cat's face and the halo's ring as they are in a
// 352 x 288 frame, which the tracker sees unsqueezed.
TEST(Mask3DEffect, TheMaskKeepsTheFacesProportionsAtEveryFrameShape) {
    struct Shape {
        int width, height;
        int fromWidth = 0, fromHeight = 0;  // started at this size first
    } const shapes[] = {{352, 288}, {320, 240}, {640, 480}, {1280, 720}, {854, 480}, {1280, 720, 640, 480}};
    for (const int kind : {CMask3DEffect::kCat, CMask3DEffect::kHalo}) {
        double referenceRatio = 0, referenceWidth = 0;
        for (const Shape& shape : shapes) {
            const std::string name = "kind " + std::to_string(kind) + " at " + std::to_string(shape.width) + " x " +
                                     std::to_string(shape.height) +
                                     (shape.fromWidth ? " from " + std::to_string(shape.fromWidth) + " x " +
                                                            std::to_string(shape.fromHeight)
                                                      : "");
            SCOPED_TRACE(name);
            double scale = 0;
            const Frame face = FaceInFrame(shape.width, shape.height, &scale);
            ASSERT_FALSE(face.empty()) << "missing " << FacePicturePath();
            auto effect = MakeEffect(kind);
            if (shape.fromWidth) {
                double fromScale = 0;
                const Frame before = FaceInFrame(shape.fromWidth, shape.fromHeight, &fromScale);
                ASSERT_EQ(Started(*effect, shape.fromWidth, shape.fromHeight), 1);
                for (int i = 0; i < 5; ++i) RunFrame(*effect, before);
                ASSERT_EQ(effect->SetFrameSize(shape.fromWidth, shape.fromHeight, shape.width, shape.height), 1);
            } else {
                ASSERT_EQ(Started(*effect, shape.width, shape.height), 1);
            }
            Frame masked;
            for (int i = 0; i < 5; ++i) masked = RunFrame(*effect, face);
            ASSERT_EQ(effect->GetTrackingState().trackResult, 0) << "the face tracked after five steady detections";
            const Changes changes = Changed(face, masked);
            ASSERT_GT(changes.count, 100);
            // In the photograph's own pixels, so that every shape measures the same face.
            const double ratio = double(changes.box.width) / changes.box.height;
            const double width = changes.box.width / scale;
            std::cout << name << ": mask " << changes.box.width << " x " << changes.box.height << ", width / height " << ratio
                      << ", width " << width << " photograph pixels\n";
            if (referenceRatio == 0) {
                referenceRatio = ratio, referenceWidth = width;
                continue;
            }
            // The detector's box differs by a pixel or two between the shapes.
            EXPECT_NEAR(ratio / referenceRatio, 1, 0.07) << "width / height " << ratio << " against " << referenceRatio;
            EXPECT_NEAR(width / referenceWidth, 1, 0.1) << "width " << width << " against " << referenceWidth;
        }
    }
}

// The real tracker, whose detector can be blinded: a face too small to be found again. It
// keeps a copy of the last small frame it tracked.
class BlindableTracker : public IHeadTracker {
public:
    BlindableTracker(const bool& blind, int& fits, cv::Mat& tracked) : blind_(blind), fits_(fits), tracked_(tracked) {}
    bool LoadCascade(const std::string& path) override { return real_.LoadCascade(path); }
    bool CreateContext() override { return real_.CreateContext(); }
    int DetectFace(const cv::Mat& frame, CylRect* face) override { return blind_ ? 0 : real_.DetectFace(frame, face); }
    int DetectFaceNear(const cv::Mat& frame, const cv::Rect& area, int minHeight, int maxHeight,
                       CylRect* face) override {
        return blind_ ? 0 : real_.DetectFaceNear(frame, area, minHeight, maxHeight, face);
    }
    int InitModel(const cv::Mat& frame, const CylRect& face, float depth, float height, float focal) override {
        ++fits_;
        return real_.InitModel(frame, face, depth, height, focal);
    }
    int TrackModel(const cv::Mat& frame) override {
        frame.copyTo(tracked_);
        return real_.TrackModel(frame);
    }
    void GetModelPosition(CvCylHeadConfig* config) override { real_.GetModelPosition(config); }
    void GetProjection(CvCylProjection* projection) override { real_.GetProjection(projection); }
    float GetFocalLength() const override { return real_.GetFocalLength(); }

private:
    CylHeadTracker real_;
    const bool& blind_;
    int& fits_;
    cv::Mat& tracked_;
};

// A Cat mask on the real tracker, whose detector a test may blind; it counts the model's fits
// and keeps the picture the tracker was given last.
struct BlindableCat {
    bool blind = false;
    int fits = 0;
    cv::Mat tracked;
    CMask3DEffect effect;

    explicit BlindableCat(TestClock* clock = nullptr)
        : effect(nullptr, "Face accessories", "Mask", "Pelzora LLC", 0, CMask3DEffect::kCat,
                 TrackerSeams(*this, clock)) {}
    BlindableCat(const BlindableCat&) = delete;
    BlindableCat& operator=(const BlindableCat&) = delete;

private:
    static CMask3DEffect::Seams TrackerSeams(BlindableCat& cat, TestClock* clock) {
        CMask3DEffect::Seams seams;
        seams.tracker = [&cat] { return std::make_unique<BlindableTracker>(cat.blind, cat.fits, cat.tracked); };
        if (clock) seams.clock = clock->function();
        return seams;
    }
};

// A 16:9 movie's frame as a 640 x 480 client gets it: fitted in, barred above and below, so
// that in the small frame the face keeps its width and loses a quarter of its height.
Frame BarredToFourToThree(const Frame& wide) {
    cv::Mat upright, scaled;
    cv::flip(wide.view().mat(), upright, 0);
    cv::resize(upright, scaled, cv::Size(640, 360), 0, 0, cv::INTER_AREA);
    cv::Mat framed(480, 640, CV_8UC3, cv::Scalar::all(0));
    scaled.copyTo(framed(cv::Rect(0, 60, 640, 360)));
    return BottomUpFrame(framed);
}

// A 16:9 client leaves and a 4:3 one reads the movie, and the face in its smaller picture is
// not found again: the model fitted in the 16:9 picture goes on being drawn in the face's
// proportions for the whole read, not squeezed by the 4:3 picture's narrower small-frame
// pixels. The tracker goes on being given the face as it was fitted, not flattened by the
// bars, which it would follow by tilting or pushing back its model.
TEST(Mask3DEffect, AFitCarriedThroughAChangeOfShapeKeepsTheFacesProportions) {
    double scale = 0;
    const Frame wide = FaceInFrame(1280, 720, &scale);
    ASSERT_FALSE(wide.empty()) << "missing " << FacePicturePath();
    BlindableCat cat;
    auto& [blind, fits, tracked, effect] = cat;
    ASSERT_EQ(Started(effect, 1280, 720), 1);
    Frame masked;
    for (int i = 0; i < 5; ++i) masked = RunFrame(effect, wide);
    ASSERT_EQ(fits, 1) << "the model fitted after five steady detections";
    const Changes before = Changed(wide, masked);
    ASSERT_GT(before.count, 100);
    const double referenceRatio = double(before.box.width) / before.box.height;
    const cv::Mat trackedWide = tracked.clone();

    blind = true;
    ASSERT_EQ(effect.SetFrameSize(1280, 720, 640, 480), 1);
    const Frame narrow = BarredToFourToThree(wide);
    for (int frame = 1; frame <= 120; ++frame) {
        const Changes after = Changed(narrow, RunFrame(effect, narrow));
        if (frame == 1) {
            ASSERT_EQ(tracked.size(), trackedWide.size());
            const double difference = cv::norm(tracked, trackedWide, cv::NORM_L1) / double(tracked.total() * 3);
            EXPECT_LT(difference, 4) << "the tracker is given the face as it was fitted, mean difference " << difference;
        }
        ASSERT_GT(after.count, 100) << "frame " << frame << ": the mask stays drawn";
        const double ratio = double(after.box.width) / after.box.height;
        ASSERT_NEAR(ratio / referenceRatio, 1, 0.1)
            << "frame " << frame << ": width / height " << ratio << " against " << referenceRatio << " at 1280 x 720";
    }
    EXPECT_EQ(fits, 1) << "no new fit";
}

// A 4:3 movie's picture as the pipeline fits it into a frame: as large as it fits, black bars
// at the sides of a 16:9 frame; where it lies in `content`, picture pixels from the top.
Frame MovieInFrame(int width, int height, cv::Rect* content) {
    const RectLTRB fit = FitRectKeepAspect(480, 360, width, height, true);
    *content = cv::Rect(fit.left, fit.top, fit.width(), fit.height());
    const cv::Mat picture = FourToThreeFacePicture(content->width, content->height);
    if (picture.empty()) return {};
    cv::Mat framed(height, width, CV_8UC3, cv::Scalar::all(0));
    picture.copyTo(framed(*content));
    return BottomUpFrame(framed);
}

// A 4:3 movie plays while 16:9 clients read the camera: the movie's face, barred into the
// 16:9 frame, is found again and the model fitted anew at the new shape, and the mask stays
// on the face in every frame; a mask started straight in the barred frame finds it too.
TEST(Mask3DEffect, AFourToThreeMovieBarredIntoSixteenToNineFramesKeepsItsMask) {
    // The face's middle in the movie's picture, fractions of its width and height.
    const cv::Point2d faceMiddle(0.44, 0.3);
    struct Step {
        int width, height;
    };
    const std::vector<std::vector<Step>> runs = {{{320, 240}, {1280, 720}, {960, 540}, {640, 480}}, {{960, 540}}};
    for (const std::vector<Step>& run : runs) {
        auto effect = MakeEffect(CMask3DEffect::kCat);
        Step old{0, 0};
        for (const Step& step : run) {
            const std::string name = std::to_string(step.width) + " x " + std::to_string(step.height) +
                                     (old.width ? " after " + std::to_string(old.width) + " x " + std::to_string(old.height) : "");
            SCOPED_TRACE(name);
            cv::Rect content;
            const Frame movie = MovieInFrame(step.width, step.height, &content);
            ASSERT_FALSE(movie.empty()) << "missing " << FacePicturePath();
            if (old.width == 0) ASSERT_EQ(Started(*effect, step.width, step.height), 1);
            else ASSERT_EQ(effect->SetFrameSize(old.width, old.height, step.width, step.height), 1);
            const cv::Point face(content.x + int(faceMiddle.x * content.width), content.y + int(faceMiddle.y * content.height));
            // Five steady detections fit the model at this shape; a model carried from another
            // shape is drawn meanwhile.
            const int firstMasked = old.width ? 1 : 5;
            for (int frame = 1; frame <= 30; ++frame) {
                const Frame masked = RunFrame(*effect, movie);
                if (frame < firstMasked) continue;
                const Changes changes = Changed(movie, masked);
                ASSERT_GT(changes.count, content.area() / 200) << "frame " << frame << ": the mask is drawn";
                EXPECT_TRUE(changes.box.contains(face)) << "frame " << frame << ": the mask at " << changes.box
                                                        << " misses the face at " << face;
                EXPECT_EQ(changes.box & content, changes.box) << "frame " << frame << ": the mask at " << changes.box
                                                              << " reaches into the bars beside " << content;
                if (frame == 10) {
                    EXPECT_FALSE(effect->CarriedOverShape()) << "no model fitted at the new shape after 10 frames";
                }
            }
            old = step;
        }
    }
}

// A 4:3 movie fills a 4:3 client's picture and lies between bars in a 16:9 one, and the face
// is not found again at the new shape: the model fitted in one shape is followed where the
// movie lies in the other, and from the first frame the mask sits on the face as it did at the
// fit, upright and in its proportions, 16:9 to 4:3, to 16:9 of another size, and after a fit
// at 4:3 back to 16:9. Where the movie is in the movie's own fractions, so that the sizes
// compare.
TEST(Mask3DEffect, AFitCarriedBetweenBarredAndFilledPicturesOfAMovieStaysOnTheFace) {
    BlindableCat cat;
    auto& [blind, fits, tracked, effect] = cat;
    struct Mask {
        cv::Point2d middle;  // fractions of the movie's picture
        double ratio;        // width / height
    };
    auto measure = [](const Frame& movie, const Frame& masked, const cv::Rect& content) {
        const Changes changes = Changed(movie, masked);
        const cv::Rect& box = changes.box;
        return std::make_pair(changes.count,
                              Mask{{(box.x + box.width / 2.0 - content.x) / content.width,
                                    (box.y + box.height / 2.0 - content.y) / content.height},
                                   double(box.width) / box.height});
    };
    Mask fitted{};
    // The mask as fitted at this size, on the first fit there or the one made already.
    auto fit = [&](int width, int height) {
        cv::Rect content;
        const Frame movie = MovieInFrame(width, height, &content);
        Frame masked;
        for (int frame = 0; frame < 30 && (fits == 0 || effect.CarriedOverShape()); ++frame)
            masked = RunFrame(effect, movie);
        ASSERT_TRUE(fits > 0 && !effect.CarriedOverShape()) << "a fit at " << width << " x " << height;
        masked = RunFrame(effect, movie);
        const auto [count, mask] = measure(movie, masked, content);
        ASSERT_GT(count, content.area() / 200) << "the fitted mask is drawn";
        fitted = mask;
    };
    struct Step {
        int width, height;
    };
    auto carry = [&](Step from, Step to) {
        SCOPED_TRACE(std::to_string(to.width) + " x " + std::to_string(to.height) + " after " +
                     std::to_string(from.width) + " x " + std::to_string(from.height));
        ASSERT_EQ(effect.SetFrameSize(from.width, from.height, to.width, to.height), 1);
        cv::Rect content;
        const Frame movie = MovieInFrame(to.width, to.height, &content);
        for (int frame = 1; frame <= 20; ++frame) {
            const auto [count, mask] = measure(movie, RunFrame(effect, movie), content);
            ASSERT_GT(count, content.area() / 200) << "frame " << frame << ": the carried mask is drawn";
            ASSERT_NEAR(mask.middle.x, fitted.middle.x, 0.03) << "frame " << frame << ": across, against the fit";
            ASSERT_NEAR(mask.middle.y, fitted.middle.y, 0.03) << "frame " << frame << ": down, against the fit";
            ASSERT_NEAR(mask.ratio / fitted.ratio, 1, 0.1)
                << "frame " << frame << ": width / height " << mask.ratio << " against " << fitted.ratio;
        }
    };
    cv::Rect content;
    ASSERT_FALSE(MovieInFrame(1280, 720, &content).empty()) << "missing " << FacePicturePath();
    ASSERT_EQ(Started(effect, 1280, 720), 1);
    fit(1280, 720);
    blind = true;
    carry({1280, 720}, {640, 480});
    carry({640, 480}, {960, 540});
    blind = false;  // the face found again at 4:3
    carry({960, 540}, {640, 480});
    fit(640, 480);
    blind = true;
    carry({640, 480}, {1280, 720});
    EXPECT_EQ(fits, 2);
}

// Looks drawn before the mask, as a text, the clock and a drawing are: light boxes over the
// frame's lower part, two thirds of its width from the left, and in its upper left corner, and
// a stroke below that, over the bars and the movie alike.
void DrawLooks(cv::Mat& framed) {
    const int w = framed.cols, h = framed.rows;
    const cv::Scalar light(190, 215, 235);
    cv::rectangle(framed, cv::Rect(w / 32, h * 3 / 4, w * 2 / 3, h / 8), light, cv::FILLED);
    cv::rectangle(framed, cv::Rect(0, 0, w / 4, h / 14), light, cv::FILLED);
    const std::vector<cv::Point> stroke = {{w * 8 / 100, h * 16 / 100}, {w * 22 / 100, h * 18 / 100},
                                           {w * 34 / 100, h * 34 / 100}};
    cv::polylines(framed, stroke, false, cv::Scalar(255, 40, 0), std::max(1, h / 32));
}

// A grey picture (the movie) in the middle of a black frame, the looks drawn in or not; rows
// bottom-up.
Frame GreyBetweenBars(int width, int height, cv::Rect movie, bool looks = false) {
    cv::Mat framed(height, width, CV_8UC3, cv::Scalar::all(0));
    framed(movie).setTo(cv::Scalar::all(128));
    if (looks) DrawLooks(framed);
    return BottomUpFrame(framed);
}

// Where a model fitted in one picture is followed after a change of shape, from the bars
// around the movie in the fitted picture and in the new one; and that a place the bars do not
// give is neither followed nor drawn.
TEST(Mask3DEffect, TheCarriedModelIsFollowedWhereTheFittedPictureLiesInTheNewOne) {
    struct Case {
        const char* name;
        int fromWidth, fromHeight;
        cv::Rect fromMovie;
        int width, height;
        cv::Rect movie;
        RectLTRB window;  // empty: not known
        bool looks = false;  // a text and the clock drawn over the bars and the movie
    } const cases[] = {
        // The movie covers the new picture's: the fitted picture reaches beyond its sides.
        {"4:3 movie barred in 16:9, filling 4:3", 1280, 720, {160, 0, 960, 720}, 640, 480, {0, 0, 640, 480},
         {-107, 0, 747, 480}},
        {"16:9 movie filling 16:9, barred in 4:3", 1280, 720, {0, 0, 1280, 720}, 640, 480, {0, 60, 640, 360},
         {0, 60, 640, 420}},
        {"4:3 movie filling 4:3, barred in 16:9", 640, 480, {0, 0, 640, 480}, 1280, 720, {160, 0, 960, 720},
         {160, 0, 1120, 720}},
        // Looks over a bar do not hide it.
        {"4:3 movie filling 4:3, barred in 16:9, with looks", 640, 480, {0, 0, 640, 480}, 1280, 720,
         {160, 0, 960, 720}, {160, 0, 1120, 720}, true},
        {"16:9 movie filling 16:9, barred in 4:3, with looks", 1280, 720, {0, 0, 1280, 720}, 640, 480,
         {0, 60, 640, 360}, {0, 60, 640, 420}, true},
        // No bars in either: the scene cut to each shape.
        {"no bars, 4:3 to 16:9", 640, 480, {0, 0, 640, 480}, 1280, 720, {0, 0, 1280, 720}, {0, -120, 1280, 840}},
        // Bars that give the movie another shape: unknown.
        {"4:3 movie, then a 16:9 one", 1280, 720, {160, 0, 960, 720}, 640, 480, {0, 60, 640, 360}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        for (int i = 0; i < 30; ++i) script.poses.push_back(Pose(0, 0, 0.5f));
        auto effect = MakeEffect(CMask3DEffect::kCat, &script);
        ASSERT_EQ(Started(*effect, c.fromWidth, c.fromHeight), 1);
        const Frame fitted = GreyBetweenBars(c.fromWidth, c.fromHeight, c.fromMovie, c.looks);
        for (int i = 0; i < 5; ++i) RunFrame(*effect, fitted);
        ASSERT_EQ(script.inits.size(), 1u);
        script.face = false;  // not found at the new shape
        ASSERT_EQ(effect->SetFrameSize(c.fromWidth, c.fromHeight, c.width, c.height), 1);
        const Frame frame = GreyBetweenBars(c.width, c.height, c.movie, c.looks);
        const bool known = c.window.width() > 0;
        for (int i = 0; i < 3; ++i) {
            const int tracks = script.tracks;
            const Frame out = RunFrame(*effect, frame);
            ASSERT_TRUE(effect->CarriedOverShape());
            EXPECT_EQ(effect->CarriedPlaceKnown(), known);
            if (known) {
                const RectLTRB window = effect->TrackedWindow();
                EXPECT_EQ(window, c.window) << window.left << ", " << window.top << ", " << window.right << ", "
                                            << window.bottom;
            }
            EXPECT_EQ(script.tracks, tracks + (known ? 1 : 0)) << "followed only where its place is known";
            EXPECT_EQ(SameBytes(out, frame), !known) << "drawn only where its place is known";
        }
        if (!known) {  // until the face is fitted at the new shape
            script.face = true;
            Frame out;
            for (int i = 0; i < 5; ++i) out = RunFrame(*effect, frame);
            EXPECT_FALSE(effect->CarriedOverShape());
            EXPECT_FALSE(SameBytes(out, frame)) << "drawn after the fit at the new shape";
        }
    }
}

// A movie of the photograph: its picture (top-down) and where the photograph lies in it
// (movie = offset + photograph * scale).
struct PhotographMovie {
    cv::Mat picture;
    double scale = 0;
    cv::Point2d offset;
};

// The photograph's `part` filling `content` of a black movie picture of `size`.
PhotographMovie MovieOf(const cv::Rect& part, cv::Size size, const cv::Rect& content) {
    const cv::Mat shown = PhotographPart(part, content.width, content.height);
    if (shown.empty()) return {};
    cv::Mat picture(size, CV_8UC3, cv::Scalar::all(0));
    shown.copyTo(picture(content));
    const double scale = double(content.width) / part.width;
    return {picture, scale, {content.x - part.x * scale, content.y - part.y * scale}};
}

// A movie in a client's frame as the pipeline puts it there, fitted in between black bars or
// covering the frame (cut to its shape), with the looks drawn in; where the photograph lies.
struct PlacedMovie {
    Frame frame;
    double scale = 0;
    cv::Point2d offset;
};

PlacedMovie InFrame(const PhotographMovie& movie, int width, int height, bool cover, cv::Mat* withoutLooks = nullptr) {
    const cv::Size size = movie.picture.size();
    const double across = double(width) / size.width, down = double(height) / size.height;
    const double s = cover ? std::max(across, down) : std::min(across, down);
    const cv::Size scaled(int(std::lround(size.width * s)), int(std::lround(size.height * s)));
    cv::Mat resized;
    cv::resize(movie.picture, resized, scaled, 0, 0, cv::INTER_AREA);
    const cv::Point at((width - scaled.width) / 2, (height - scaled.height) / 2);
    cv::Mat framed(height, width, CV_8UC3, cv::Scalar::all(0));
    const cv::Rect shown = cv::Rect(at, scaled) & cv::Rect(0, 0, width, height);
    resized(shown - at).copyTo(framed(shown));
    if (withoutLooks) framed.copyTo(*withoutLooks);
    DrawLooks(framed);
    return {BottomUpFrame(framed), movie.scale * s, cv::Point2d(at) + movie.offset * s};
}

// Movies of the shapes people film, a text and the clock drawn over their bars, read by a
// client of one shape and then of another where the face is not found again: the model fitted
// at the first is followed and drawn over the same part of the photograph in every frame at
// the others. An upright phone movie between bars at 4:3 and at 1366 x 768 (the looks in a
// bar made it seem to have none, and the tracker was shown the face a third too large); a
// 16:9 movie with bars of its own, a moment at 4:3 between further bars and back (the moment
// moved the model off the face, which was lost back at 16:9); a 4:3 picture with the head near
// its top cut to 16:9, as a camera's is (the forehead leaves the picture; shown black there,
// the tracker slid the model down the face).
TEST(Mask3DEffect, ACarriedMaskStaysOnTheFaceOfMoviesOfEveryShape) {
    struct Step {
        int width, height;
        bool cover;
        int frames;
    };
    struct Case {
        const char* name;
        PhotographMovie movie;
        std::vector<Step> steps;  // the first fits the model, the others carry it
    };
    const Case cases[] = {
        {"upright phone movie", MovieOf({80, 0, 288, 512}, {720, 1280}, {0, 0, 720, 1280}),
         {{640, 480, false, 0}, {1366, 768, false, 10}}},
        {"16:9 movie with bars of its own", MovieOf({0, 30, 512, 218}, {1280, 720}, {0, 87, 1280, 545}),
         {{1280, 720, false, 0}, {320, 240, false, 2}, {1280, 720, false, 10}}},
        {"4:3 picture, the head near its top", MovieOf({16, 60, 480, 360}, {640, 480}, {0, 0, 640, 480}),
         {{320, 240, false, 0}, {1366, 768, true, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.movie.picture.empty()) << "missing " << FacePicturePath();
        BlindableCat cat;
        auto& [blind, fits, tracked, effect] = cat;
        // The mask's box in the photograph's pixels.
        auto mask = [](const PlacedMovie& placed, const Frame& masked) {
            const Changes changes = Changed(placed.frame, masked);
            const cv::Rect& box = changes.box;
            return std::make_pair(changes.count, cv::Rect2d((box.x - placed.offset.x) / placed.scale,
                                                            (box.y - placed.offset.y) / placed.scale,
                                                            box.width / placed.scale, box.height / placed.scale));
        };
        const Step& first = c.steps.front();
        ASSERT_EQ(Started(effect, first.width, first.height), 1);
        const PlacedMovie fitFrame = InFrame(c.movie, first.width, first.height, first.cover);
        Frame masked;
        for (int frame = 0; frame < 30 && fits == 0; ++frame) masked = RunFrame(effect, fitFrame.frame);
        ASSERT_EQ(fits, 1) << "no fit at " << first.width << " x " << first.height;
        const auto [fittedCount, fitted] = mask(fitFrame, RunFrame(effect, fitFrame.frame));
        ASSERT_GT(fittedCount, 100) << "the fitted mask is drawn";
        blind = true;
        Step old = first;
        for (size_t i = 1; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
            ASSERT_EQ(effect.SetFrameSize(old.width, old.height, step.width, step.height), 1);
            const PlacedMovie placed = InFrame(c.movie, step.width, step.height, step.cover);
            // The fitted mask as much of it as this frame shows.
            const cv::Rect2d shown = fitted & cv::Rect2d(-placed.offset / placed.scale,
                                                         cv::Size2d(step.width, step.height) / placed.scale);
            const cv::Point2d shownMiddle = (shown.tl() + shown.br()) * 0.5;
            for (int frame = 1; frame <= step.frames; ++frame) {
                const auto [count, box] = mask(placed, RunFrame(effect, placed.frame));
                ASSERT_GT(count, 100) << "frame " << frame << ": the carried mask is drawn";
                const cv::Point2d middle = (box.tl() + box.br()) * 0.5;
                EXPECT_LT(cv::norm(middle - shownMiddle), 0.1 * fitted.width)
                    << "frame " << frame << ": the mask over " << box << " against " << shown << " at the fit";
                EXPECT_NEAR(box.width / fitted.width, 1, 0.1)
                    << "frame " << frame << ": the mask over " << box << " against " << fitted << " at the fit";
            }
            old = step;
        }
    }
}

// A letterboxed movie (its own bars in a 16:9 picture) read at 320 x 240, then at 1280 x 720,
// whose first frames show the last 320 x 240 picture fitted again, softer, until the movie's
// next one, then at 1920 x 1080, for a moment at 320 x 240 and back: the mask lies from the
// first frame at each size where it settles there. (The model fitted at 4:3 on the detector's
// box there, a tenth larger, was drawn at 1280 x 720 about a tenth larger and lower until the
// fit, five frames on; fitted anew on the box at 1920 x 1080, a pixel of the small frame off the
// one at 1280 x 720, the mask jumped there by 9 to 12 pixels; and the moment at 4:3 fitted the
// model there and again back at 16:9.)
TEST(Mask3DEffect, AMaskCarriedToANewSizeLiesWhereItSettlesThereFromTheFirstFrame) {
    const PhotographMovie movie = MovieOf({0, 30, 512, 218}, {1280, 720}, {0, 87, 1280, 545});
    ASSERT_FALSE(movie.picture.empty()) << "missing " << FacePicturePath();
    TestClock clock;
    BlindableCat cat(&clock);
    const int& fits = cat.fits;
    CMask3DEffect& effect = cat.effect;
    // One frame a thirtieth of a second; the mask's box in the photograph's pixels.
    auto run = [&](const PlacedMovie& placed, const Frame& frame) {
        clock.now += 33;
        const Changes changes = Changed(frame, RunFrame(effect, frame));
        const cv::Rect& box = changes.box;
        return cv::Rect2d((box.x - placed.offset.x) / placed.scale, (box.y - placed.offset.y) / placed.scale,
                          box.width / placed.scale, box.height / placed.scale);
    };
    ASSERT_EQ(Started(effect, 320, 240), 1);
    cv::Mat small;
    const PlacedMovie at320 = InFrame(movie, 320, 240, false, &small);
    for (int frame = 0; frame < 30 && fits == 0; ++frame) run(at320, at320.frame);
    ASSERT_EQ(fits, 1) << "no fit at 320 x 240";

    cv::Mat soft(720, 1280, CV_8UC3);
    FitKeptPictureAgain(small, 1280, 720, soft);
    DrawLooks(soft);
    const Frame kept = BottomUpFrame(soft);
    struct Step {
        int width, height;
        const Frame* first;  // the first frames' picture; null: the movie's own
    } const steps[] = {{1280, 720, &kept}, {1920, 1080, nullptr}};
    cv::Size old(320, 240);
    cv::Rect2d settled;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        ASSERT_EQ(effect.SetFrameSize(old.width, old.height, step.width, step.height), 1);
        const PlacedMovie placed = InFrame(movie, step.width, step.height, false);
        const Frame& first = step.first ? *step.first : placed.frame;
        const cv::Rect2d carried = run(placed, first);
        for (int frame = 1; frame < 3; ++frame) run(placed, first);
        // Settled: past the detections at the new size and the next ones two seconds on.
        for (int frame = 0; frame < 75; ++frame) run(placed, placed.frame);
        settled = run(placed, placed.frame);
        // A pixel at 1920 x 1080 is 0.27 of the photograph's, at 1280 x 720 0.4.
        EXPECT_LT(cv::norm(carried.tl() - settled.tl()), 1.5) << carried << " against " << settled;
        EXPECT_LT(cv::norm(carried.br() - settled.br()), 1.5) << carried << " against " << settled;
        old = {step.width, step.height};
    }
    // A client leaves and another comes: a moment at 320 x 240 and back.
    ASSERT_EQ(effect.SetFrameSize(1920, 1080, 320, 240), 1);
    for (int frame = 0; frame < 2; ++frame) run(at320, at320.frame);
    ASSERT_EQ(effect.SetFrameSize(320, 240, 1920, 1080), 1);
    const PlacedMovie at1920 = InFrame(movie, 1920, 1080, false);
    const cv::Rect2d back = run(at1920, at1920.frame);
    EXPECT_LT(cv::norm(back.tl() - settled.tl()), 1.5) << back << " against " << settled;
    EXPECT_LT(cv::norm(back.br() - settled.br()), 1.5) << back << " against " << settled;
    EXPECT_EQ(fits, 2) << "fitted anew at 16:9 alone";
}

// A 4:3 movie (top-down) fitted between black bars into a frame of another size, as the
// pipeline shows it; `face` (movie pixels) where it lies in the frame.
Frame Barred(const cv::Mat& movie, int width, int height, cv::Rect2d* face) {
    const double s = std::min(double(width) / movie.cols, double(height) / movie.rows);
    const cv::Size scaled(int(std::lround(movie.cols * s)), int(std::lround(movie.rows * s)));
    const cv::Point at((width - scaled.width) / 2, (height - scaled.height) / 2);
    cv::Mat framed(height, width, CV_8UC3, cv::Scalar::all(0));
    cv::resize(movie, framed(cv::Rect(at, scaled)), scaled, 0, 0, cv::INTER_AREA);
    *face = cv::Rect2d(at.x + face->x * s, at.y + face->y * s, face->width * s, face->height * s);
    return BottomUpFrame(framed);
}

// The small movie's speaker swaying `sway` movie pixels from side to side, over 25 pictures.
std::vector<Frame> Swaying(const cv::Mat& movie, float sway, int width, int height) {
    std::vector<Frame> frames;
    for (int i = 0; i < 25; ++i) {
        cv::Rect2d unused;
        frames.push_back(Barred(Shifted(movie, sway * float(std::sin(2 * CV_PI * i / 25))), width, height, &unused));
    }
    return frames;
}

// A looping playlist cuts from a movie whose face fills three quarters of its height to one
// whose face fills an eighth, then to blank clips, 25 frames a second. Once the face the mask
// follows is gone, the mask goes within half a second (12 frames) and comes back on the face
// that is there: it is never drawn away from a face longer. Once on the small face, whose
// speaker sways, the mask stays there also while the detector, as it does for so small a face
// in a movie at 1280 x 720, sees it at only one look in three: the model followed on it is
// not let go (it was, and the mask went on and off, since the face's part of the picture no
// longer looked the same as the tracker followed it a pixel or two off).
TEST(Mask3DEffect, AMaskLeavesWithinHalfASecondOfItsFaceAndFindsTheFaceThatIsThere) {
    const cv::Rect photoFace(178, 69, 92, 92);  // the detector's box in the photograph
    // Large: the face's box three quarters of the movie's height; small: an eighth, right of
    // the middle.
    const PhotographMovie large = MovieOf({142, 54, 164, 123}, {640, 480}, {0, 0, 640, 480});
    const PhotographMovie small = MovieOf({0, 0, 512, 512}, {640, 480}, {153, 73, 334, 334});
    ASSERT_FALSE(large.picture.empty() || small.picture.empty()) << "missing " << FacePicturePath();
    auto faceIn = [&](const PhotographMovie& movie) {
        return cv::Rect2d(movie.offset.x + photoFace.x * movie.scale, movie.offset.y + photoFace.y * movie.scale,
                          photoFace.width * movie.scale, photoFace.height * movie.scale);
    };
    constexpr int kHalfSecond = 12;
    // Frames a look of the detector comes every 200 ms, 40 ms a frame.
    constexpr int kLookFrames = 6;
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720)}) {
        SCOPED_TRACE(testing::Message() << size);
        TestClock clock;
        BlindableCat cat(&clock);
        CMask3DEffect& effect = cat.effect;
        ASSERT_EQ(Started(effect, size.width, size.height), 1);
        cv::Rect2d largeFace = faceIn(large), smallFace = faceIn(small);
        const Frame largeFrame = Barred(large.picture, size.width, size.height, &largeFace);
        Barred(small.picture, size.width, size.height, &smallFace);
        const std::vector<Frame> smallFrames = Swaying(small.picture, 8, size.width, size.height);
        const Frame blank = Gradient(size.width, size.height);
        // Drawn: a few hundred pixels changed; on the face: all of them within a face's size of it.
        auto drawn = [](const Changes& c) { return c.count > 100; };
        auto onFace = [](const Changes& c, const cv::Rect2d& face) {
            const cv::Rect2d around(face.x - face.width, face.y - face.height, 3 * face.width, 3 * face.height);
            return (cv::Rect2d(c.box) & around) == cv::Rect2d(c.box);
        };
        for (int loop = 0; loop < 2; ++loop) {
            SCOPED_TRACE(testing::Message() << "loop " << loop);
            Changes last;
            for (int i = 0; i < 25; ++i, clock.now += 40) last = Changed(largeFrame, RunFrame(effect, largeFrame));
            ASSERT_TRUE(drawn(last) && onFace(last, largeFace)) << "no mask on the large face: " << last.box;
            int away = 0, found = -1, lacking = 0, gone = 0;
            bool wasThere = false;
            for (int i = 0; i < 75; ++i, clock.now += 40) {
                // Once the mask is on the small face, the detector sees it at one look in three.
                cat.blind = found >= 0 && (i - found) / kLookFrames % 3 != 0;
                const Frame& smallFrame = smallFrames[size_t(i) % smallFrames.size()];
                last = Changed(smallFrame, RunFrame(effect, smallFrame));
                const bool there = drawn(last) && onFace(last, smallFace);
                away += drawn(last) && !there;
                if (found < 0 && there) found = i;
                if (found >= 0 && !there) ++lacking, gone += wasThere;
                wasThere = there;
            }
            cat.blind = false;
            EXPECT_LE(away, kHalfSecond) << "frames with the mask away from the small face";
            ASSERT_GE(found, 0) << "no mask on the small face";
            EXPECT_EQ(lacking, 0) << "frames of " << 75 - found << " without the mask on the small face once it was "
                                  << "there, gone " << gone << " times";
            int onBlank = 0;
            for (int i = 0; i < 50; ++i, clock.now += 40) onBlank += drawn(Changed(blank, RunFrame(effect, blank)));
            EXPECT_LE(onBlank, kHalfSecond) << "frames with a mask on the blank clip";
        }
    }
}

TEST(Mask3DEffect, ScriptedHeadTurnedTooFarIsLostAndDetectionRestarts) {
    Script script;
    TestClock clock;
    auto effect = MakeEffect(CMask3DEffect::kCat, &script, &clock);
    const Frame frame = Gradient(160, 120);
    ASSERT_EQ(Started(*effect, 160, 120), 1);
    script.poses = {Pose(0, 0, 0.5f, 0.2f), Pose(0, 0, 0.5f, 0, 0.8f), Pose(0, 0, 0.5f, 0, -0.873f)};
    for (int i = 0; i < 5; ++i) RunFrame(*effect, frame);
    ASSERT_EQ(script.inits.size(), 1u);
    EXPECT_EQ(script.inits[0], (std::array<float, 3>{0.5f, 0.2f, 0}));
    EXPECT_EQ(effect->GetTrackingState().trackResult, 0);
    EXPECT_FALSE(SameBytes(RunFrame(*effect, frame), frame));  // 0.8 rad is still held
    EXPECT_EQ(effect->GetTrackingState().trackResult, 0);

    const int detections = script.detections;
    const Frame lost = RunFrame(*effect, frame);  // -0.873 rad: more than 50 degrees
    EXPECT_EQ(effect->GetTrackingState().initResult, -2);
    EXPECT_EQ(effect->GetTrackingState().trackResult, -2);
    EXPECT_TRUE(SameBytes(lost, frame));
    EXPECT_EQ(script.detections, detections);  // tracking held: no detection in that frame
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, detections + 1);  // searching again, every frame

    // The next steady face re-initialises with the first model's focal length.
    for (int i = 0; i < 4; ++i) RunFrame(*effect, frame);
    ASSERT_EQ(script.inits.size(), 2u);
    EXPECT_EQ(script.inits[1], (std::array<float, 3>{0.5f, 0, 150}));
}

TEST(Mask3DEffect, DetectionWhileTrackingEveryFifthOfASecond) {
    Script script;
    TestClock clock;
    auto effect = MakeEffect(CMask3DEffect::kHalo, &script, &clock);
    const Frame frame = Gradient(64, 48);
    ASSERT_EQ(Started(*effect, 64, 48), 1);
    for (int i = 0; i < 10; ++i) script.poses.push_back(Pose(0, 0, 0.5f));
    for (int i = 0; i < 5; ++i) RunFrame(*effect, frame);
    ASSERT_EQ(script.detections, 5);
    clock.now += 200;
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, 5);
    clock.now += 1;
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, 6);  // and the streak it starts runs on
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, 7);
    script.face = false;  // a frame without the face ends the streak
    RunFrame(*effect, frame);
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, 8);
    EXPECT_EQ(effect->GetTrackingState().streak, 0);
}

// The look while a model is followed searches only around it, for faces of about its size:
// the area holds the face the detector is shown (in the detection picture's pixels, 384 x 288
// for 640 x 480) and little more. Once the model is lost the whole picture is searched again.
TEST(Mask3DEffect, WhileAModelIsFollowedTheLookSearchesOnlyAroundIt) {
    Script script;
    script.rect = {80, 62, 16, 20};  // where the model of Pose(0, 0, 1.5) lies in the small frame
    TestClock clock;
    auto effect = MakeEffect(CMask3DEffect::kCat, &script, &clock);
    const Frame frame = Gradient(640, 480);
    ASSERT_EQ(Started(*effect, 640, 480), 1);
    for (int i = 0; i < 3; ++i) script.poses.push_back(Pose(0, 0, 1.5f));
    for (int i = 0; i < 5; ++i) RunFrame(*effect, frame);
    ASSERT_EQ(script.inits.size(), 1u);
    EXPECT_TRUE(script.nearLooks.empty()) << "a face looked for near a model before one was fitted";
    clock.now += 201;
    RunFrame(*effect, frame);
    ASSERT_EQ(script.nearLooks.size(), 1u);
    const Script::NearLook& look = script.nearLooks.back();
    EXPECT_EQ(look.picture, cv::Size(384, 288));
    const cv::Rect face(int(std::lrint(80 * 384 / 176.0)), 124, int(std::lrint(16 * 384 / 176.0)), 40);
    EXPECT_EQ(look.area & face, face) << look.area;
    EXPECT_EQ(look.area & cv::Rect(0, 0, 384, 288), look.area);
    EXPECT_LE(look.area.width, 4 * face.width) << look.area;
    EXPECT_LE(look.area.height, 4 * face.height) << look.area;
    EXPECT_TRUE(look.minHeight > face.height / 2 && look.minHeight <= face.height) << look.minHeight;
    EXPECT_TRUE(look.maxHeight >= face.height && look.maxHeight < 2 * face.height) << look.maxHeight;
    EXPECT_EQ(effect->GetTrackingState().trackResult, 0);

    // The poses run out: the model is lost and the next look is at the whole picture.
    while (!script.poses.empty()) RunFrame(*effect, frame);
    RunFrame(*effect, frame);
    ASSERT_NE(effect->GetTrackingState().trackResult, 0);
    const int detections = script.detections;
    RunFrame(*effect, frame);
    EXPECT_EQ(script.detections, detections + 1);
    EXPECT_EQ(script.nearLooks.size(), 1u);
}

TEST(Mask3DEffect, RobotHeadGlidesBackASeventhOfTheWayAFrame) {
    Script script;
    auto effect = MakeEffect(CMask3DEffect::kRobohead, &script);
    const Frame frame = Gradient(160, 120);
    ASSERT_EQ(Started(*effect, 160, 120), 1);
    script.poses = {Pose(0.07f, -0.035f, 0.64f, 0.14f, 0, -0.07f)};
    for (int i = 0; i < 5; ++i) RunFrame(*effect, frame);
    // Initialised at (0, 0, 0.5), then a seventh of the way to the tracked pose.
    CMask3DEffect::TrackingState state = effect->GetTrackingState();
    ASSERT_TRUE(state.initialised);
    EXPECT_FLOAT_EQ(state.smoothedPose.tx, 0.01f);
    EXPECT_FLOAT_EQ(state.smoothedPose.tz, 0.52f);
    const Frame drawn = RunFrame(*effect, frame);  // lost: back toward the centre
    for (int i = 0; i < 3; ++i) {
        const CvCylHeadConfig before = effect->GetTrackingState().smoothedPose;
        const Frame again = RunFrame(*effect, frame);
        const CvCylHeadConfig after = effect->GetTrackingState().smoothedPose;
        EXPECT_FLOAT_EQ(after.tx, before.tx - before.tx / 7);
        EXPECT_FLOAT_EQ(after.ty, before.ty - before.ty / 7);
        EXPECT_FLOAT_EQ(after.tz, before.tz - (before.tz - 0.5f) / 7);
        EXPECT_FLOAT_EQ(after.rx, before.rx - before.rx / 7);
        EXPECT_FALSE(SameBytes(again, drawn));  // the head moves
    }
    EXPECT_FLOAT_EQ(effect->GetTrackingState().smoothedHeight, 0.2f);
}

TEST(Mask3DEffect, MissingCascadeStopsTheEffectForGoodMissingTexturesDrawPlainShapes) {
    Script script;
    testsupport::TempFolder folder;
    const std::string data = folder.path() + "/";
    auto effect = MakeEffect(CMask3DEffect::kCat, &script, nullptr, data);
    const Frame frame = Gradient(96, 72);
    EXPECT_EQ(Started(*effect, 96, 72), 0);
    int result = 1;
    const Frame out = RunFrame(*effect, frame, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(SameBytes(out, frame));

    fs::copy_file(CMask3DEffect::DefaultDataFolder() + "haarcascade_frontalface_alt2.xml",
                  data + "haarcascade_frontalface_alt2.xml");
    effect->SetFrameSize(96, 72, 0, 0);
    EXPECT_EQ(Started(*effect, 96, 72), 1);
    RunFrame(*effect, frame, &result);
    EXPECT_EQ(result, 0);  // the error stays

    // With the cascade but without the pictures the cylinder is drawn white.
    auto plain = MakeEffect(CMask3DEffect::kCat, &script, nullptr, data);
    ASSERT_EQ(Started(*plain, 96, 72), 1);
    for (int i = 0; i < 5; ++i) script.poses.push_back(Pose(0, 0, 0.5f));
    Frame last;
    for (int i = 0; i < 5; ++i) last = RunFrame(*plain, frame);
    const Changes changes = Changed(frame, last);
    ASSERT_GT(changes.count, 100);
    for (const cv::Vec3b& p : changes.pixels) ASSERT_EQ(p, cv::Vec3b(255, 255, 255));
}

TEST(Mask3DEffect, FramesBeyondTheLargestTextureAreRefused) {
    auto effect = MakeEffect(CMask3DEffect::kHalo);
    EXPECT_EQ(Started(*effect, 40000, 8), 0);
    EXPECT_EQ(Started(*effect, 1280, 720), 1);
    const Frame frame = Gradient(1280, 720);
    EXPECT_TRUE(SameBytes(RunFrame(*effect, frame), frame));
    Frame smaller = Gradient(640, 360);
    EXPECT_EQ(effect->ProcessFrame(smaller.view()), 0);  // not the started size
}

// A change of size keeps the pictures' textures, read at the start (their files gone since),
// and draws what an effect started at the new size draws, larger and smaller: in a corner of
// the pbuffer and the frame's texture of a larger size seen before, which the halo, with no
// face, draws the frame through.
TEST(Mask3DEffect, ANewFrameSizeKeepsThePicturesAndDrawsAsAFreshStart) {
    testsupport::TempFolder folder;
    const std::string data = folder.path() + "/", source = CMask3DEffect::DefaultDataFolder();
    fs::copy_file(source + "haarcascade_frontalface_alt2.xml", data + "haarcascade_frontalface_alt2.xml");
    fs::create_directory(data + "images");
    for (const char* file : {"robohead.bmp", "robohead_bkgnd.jpg"})
        fs::copy_file(source + "images/" + file, data + "images/" + file);
    Script script;
    script.face = false;
    auto robot = MakeEffect(CMask3DEffect::kRobohead, &script, nullptr, data);
    auto halo = MakeEffect(CMask3DEffect::kHalo, &script, nullptr, data);
    ASSERT_EQ(Started(*robot, 320, 240), 1);
    ASSERT_EQ(Started(*halo, 320, 240), 1);
    RunFrame(*robot, Gradient(320, 240));
    fs::remove_all(data + "images");
    cv::Size old(320, 240);
    for (const cv::Size size : {cv::Size(1280, 720), cv::Size(322, 240), cv::Size(480, 960), cv::Size(1280, 720)}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const Frame frame = Gradient(size.width, size.height);
        for (CMask3DEffect* resized : {robot.get(), halo.get()}) {
            SCOPED_TRACE(resized->GetKind());
            ASSERT_EQ(resized->SetFrameSize(old.width, old.height, size.width, size.height), 1);
            auto fresh = MakeEffect(resized->GetKind(), &script);
            ASSERT_EQ(Started(*fresh, size.width, size.height), 1);
            const Frame expected = RunFrame(*fresh, frame);
            if (resized == robot.get()) {
                ASSERT_GT(Changed(frame, expected).count, size.area() / 2) << "the background picture is drawn";
            }
            EXPECT_TRUE(SameBytes(RunFrame(*resized, frame), expected));
        }
        old = size;
    }
}

// A client of another size connects in the middle of a call: the mask stays on the head from
// the first frame at the new size (the tracker goes on, nothing is detected anew), at the
// sizes a client asks for and back.
TEST(Mask3DEffect, ANewFrameSizeKeepsTheHeadFollowed) {
    Script script;
    TestClock clock;
    auto effect = MakeEffect(CMask3DEffect::kCat, &script, &clock);
    ASSERT_EQ(Started(*effect, 160, 120), 1);
    for (int i = 0; i < 20; ++i) script.poses.push_back(Pose(0, 0, 0.5f));
    const Frame first = Gradient(160, 120);
    for (int i = 0; i < 5; ++i) RunFrame(*effect, first);
    ASSERT_TRUE(effect->GetTrackingState().initialised);
    ASSERT_FALSE(SameBytes(RunFrame(*effect, first), first)) << "the mask is on";
    const CylRect face = effect->GetTrackingState().face;

    // The scripted face lies where the model does in the 4:3 pictures: the first face found
    // there fits the model at once. In the 16:9 one, where the scene is cut to the middle 90
    // rows, it is found far off the model carried there: not fitted in one frame.
    struct Size {
        int width, height;
        size_t fits;
    } sizes[] = {{256, 144, 1}, {64, 48, 2}, {160, 120, 3}};
    Size old{160, 120, 1};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        EXPECT_EQ(effect->SetFrameSize(old.width, old.height, size.width, size.height), 1);
        const CMask3DEffect::TrackingState state = effect->GetTrackingState();
        EXPECT_TRUE(state.initialised);
        EXPECT_EQ(state.initResult, 0);
        EXPECT_EQ(state.trackResult, 0);
        const int detections = script.detections;
        if (size.width == 256) {  // the middle 90 of 120 rows: the face higher up and taller
            EXPECT_EQ(state.face.x, face.x);
            EXPECT_EQ(state.face.width, face.width);
            EXPECT_EQ(state.face.y, 29);
            EXPECT_EQ(state.face.height, 72);
        }
        const Frame frame = Gradient(size.width, size.height);
        int result = 0;
        const Frame out = RunFrame(*effect, frame, &result);
        EXPECT_EQ(result, 1);
        EXPECT_GT(Changed(frame, out).count, size.width * size.height / 50) << "the mask is drawn";
        EXPECT_EQ(script.detections, detections + 1) << "the face is looked for at once";
        EXPECT_EQ(script.inits.size(), size.fits);
        old = size;
    }
    EXPECT_EQ(script.created, 1) << "the tracker is kept";
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(SameBytes(RunFrame(*effect, first), first)) << "the mask stays on";
    }
    // Fitted anew at the first scale.
    ASSERT_EQ(script.inits.size(), 3u);
    EXPECT_EQ(script.inits[1], (std::array<float, 3>{0.5f, 0, 150}));
    EXPECT_EQ(script.inits[2], (std::array<float, 3>{0.5f, 0, 150}));
}

TEST(Mask3DEffect, TheFaceIsCutAndScaledAsThePicture) {
    struct Case {
        const char* name;
        int oldWidth, oldHeight, newWidth, newHeight;
        CylRect expected;
    } cases[] = {
        {"same size", 160, 120, 160, 120, {66, 40, 44, 54}},
        {"same shape, larger", 160, 120, 640, 480, {66, 40, 44, 54}},
        // 4:3 cut to 16:9: the middle 90 of 120 rows, 18 small-frame rows off the top.
        {"4:3 to 16:9", 160, 120, 256, 144, {66, 29, 44, 72}},
        // 16:9 cut to 4:3: the middle 192 of 256 columns, 22 small-frame columns off the left.
        {"16:9 to 4:3", 256, 144, 64, 48, {59, 40, 59, 54}},
    };
    for (const Case& c : cases) {
        const CylRect face = CMask3DEffect::ScaleFaceToCover({66, 40, 44, 54}, c.oldWidth, c.oldHeight, c.newWidth,
                                                             c.newHeight);
        EXPECT_EQ(face.x, c.expected.x) << c.name;
        EXPECT_EQ(face.y, c.expected.y) << c.name;
        EXPECT_EQ(face.width, c.expected.width) << c.name;
        EXPECT_EQ(face.height, c.expected.height) << c.name;
    }
}

// What an effect stack needs around it: a catalogue for the group limits, no main window.
class StackHost : public IEffectStackHost {
public:
    CEffectLibrary* GetEffectLibrary() override { return &library; }
    WindowHandle GetMainWindow() override { return 0; }
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}
    CEffectLibrary library;
};

TEST(Mask3DEffect, StartedOnOneThreadFramesOnAnotherThroughAStack) {
    Script script;
    for (int i = 0; i < 10; ++i) script.poses.push_back(Pose(0, 0.02f, 0.5f));
    auto effect = MakeEffect(CMask3DEffect::kHalo, &script);
    std::recursive_mutex ownerLock;
    StackHost host;
    CEffectStack stack(ownerLock, host);
    stack.SetFrameSize(200, 150);
    ASSERT_GE(stack.InsertEffectToStack(effect.get(), -1), 0);
    const Frame source = Gradient(200, 150);
    Frame last;
    std::thread pump([&] {
        for (int i = 0; i < 6; ++i) {
            last = source.clone();
            stack.OverlaySelectedEffects(last.view());
        }
    });
    pump.join();
    const Changes changes = Changed(source, last);
    ASSERT_GT(changes.count, 20);
    int yellow = 0;
    for (const cv::Vec3b& p : changes.pixels) yellow += p[2] > 150 && p[1] > 120 && p[0] < 80;
    EXPECT_GT(yellow, changes.count / 2);
    // Removed again on this thread, which takes the context back to release it.
    EXPECT_EQ(stack.DeleteEffectFromStack(0), 1);
    EXPECT_EQ(Started(*effect, 200, 150), 1);
}

TEST(Mask3DEffect, ThumbnailsAndCatalogueRows) {
    auto effect = MakeEffect(CMask3DEffect::kPumpkin);
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    EXPECT_EQ(effect->HasThumbnail(), 1);
    EXPECT_EQ(effect->DrawThumbnail(0, 0, &painter, EffectRect{0, 0, 100, 100}, nullptr), 0);
    EXPECT_EQ(effect->DrawThumbnail(1, 0, &painter, EffectRect{0, 0, 100, 100}, nullptr), 1);
    painter.end();
    EXPECT_NE(target.pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(target.pixel(50, 5), qRgb(0, 0, 0));  // 80 x 60 fitted into 100 x 100: bands above and below

    CEffectLibrary library;
    ASSERT_EQ(library.CreateBuiltInEffects(), 1);
    CEffectCategory* category = library.FindCategory("Face accessories");
    ASSERT_TRUE(category);
    CEffectSubCategory* masks = category->FindSubCategory("3D Masks");
    ASSERT_TRUE(masks);
    const char* names[] = {"Robohead", "Halo", "Cat", "Funny Nose", "Monster", "Knight", "Alien", "Pumpkin"};
    ASSERT_EQ(masks->GetEffectCount(), 8);
    for (int i = 0; i < 8; ++i) {
        auto* mask = dynamic_cast<CMask3DEffect*>(masks->GetEffect(i));
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->GetName(), names[i]);
        EXPECT_EQ(mask->GetKind(), i);
        EXPECT_EQ(mask->GetGroup(), "Face accessories");
        EXPECT_EQ(mask->GetCreator(), "Pelzora LLC");
        EXPECT_TRUE(fs::exists(CMask3DEffect::DefaultDataFolder() + "images/" + CMask3DEffect::ThumbnailFileName(i)));
    }
}

}  // namespace
