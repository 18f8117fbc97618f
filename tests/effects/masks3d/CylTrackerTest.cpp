// The head tracker and its face detection, without any rendering: argument checks and their
// messages, the model's parameters, the pyramid rule, lost templates, and tracking the face
// photograph as it moves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "effects/CylAux.h"
#include "effects/CylTracker.h"
#include "effects/FaceFinder.h"
#include "tests/effects/masks3d/FacePicture.h"

namespace {

struct ReportedError {
    int code;
    std::string function, message, module;
};

std::vector<ReportedError>& Reported() {
    static thread_local std::vector<ReportedError> errors;
    return errors;
}

// Collects the errors the calling thread reports while it lives.
class ErrorCollector {
public:
    ErrorCollector() {
        Reported().clear();
        previous_ = cvCylSetErrorHook([](int code, const char* function, const char* message, const char* module) {
            Reported().push_back({code, function, message, module});
        });
    }
    ~ErrorCollector() { cvCylSetErrorHook(previous_); }
    std::string LastMessage() const { return Reported().empty() ? "" : Reported().back().message; }

private:
    CylErrorHook previous_;
};

struct TrackerDeleter {
    void operator()(CvCylTracker* context) const { cvCylReleaseTrackerContext(&context); }
};
using Tracker = std::unique_ptr<CvCylTracker, TrackerDeleter>;

Tracker MakeTracker(int flags = 1) { return Tracker(cvCylCreateTrackerContext(176, 144, 100, 50, flags)); }

CFaceFinder& Cascade() {
    static CFaceFinder finder;
    if (!finder.IsLoaded()) finder.Load("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
    return finder;
}

// The face of the photograph at 176 x 144, as the effect's detector finds it.
CylRect DetectedFace(const cv::Mat& frame) {
    AuxMemStorage storage;
    CylRect face;
    EXPECT_EQ(auxDetectFace(&storage, &Cascade(), &frame, &face), 1);
    return face;
}

// The photograph at 176 x 144 and a tracker initialised on its detected face.
struct TrackedFace {
    cv::Mat frame = FacePicture(176, 144);
    Tracker tracker = MakeTracker();
    CylRect face;
    // False (with a failure) when the photograph is missing or the model is not made.
    bool Init() {
        if (frame.empty()) {
            ADD_FAILURE() << "missing " << FacePicturePath();
            return false;
        }
        face = DetectedFace(frame);
        return cvCylInitModel(tracker.get(), &frame, face.x, face.y, face.width, face.height, 0.5f, 0.2f, 0) == 0;
    }
};

TEST(CylTracker, CreationChecksSizesMethodAndModelType) {
    ErrorCollector errors;
    struct Case {
        int width, height, modelWidth, modelHeight, flags;
        const char* message;  // null: created
        int levels;
    };
    const Case cases[] = {
        {176, 144, 100, 50, 1, nullptr, 3},
        {176, 144, 100, 50, 0, nullptr, 1},
        {176, 144, 100, 50, 16 | 2 | 64 | 1, nullptr, 3},
        {176, 144, 100, 50, 32, "Invalid method.", 0},
        {176, 144, 100, 50, 4, "Invalid model type.", 0},
        {0, 144, 100, 50, 1, "Invalid frame size.", 0},
        {176, 144, 100, 0, 1, "Invalid frame size.", 0},
    };
    for (const Case& c : cases) {
        Reported().clear();
        Tracker tracker(cvCylCreateTrackerContext(c.width, c.height, c.modelWidth, c.modelHeight, c.flags));
        if (!c.message) {
            ASSERT_TRUE(tracker) << c.flags;
            EXPECT_EQ(tracker->levelCount, c.levels);
            EXPECT_TRUE(Reported().empty());
            continue;
        }
        EXPECT_FALSE(tracker);
        ASSERT_EQ(Reported().size(), 1u) << c.message;
        EXPECT_EQ(Reported()[0].code, -5);
        EXPECT_EQ(Reported()[0].message, c.message);
        EXPECT_EQ(Reported()[0].function, "cvCylCreateTrackerContext");
        EXPECT_EQ(Reported()[0].module, "cyltracker");
    }
    Tracker refreshing = MakeTracker(64);
    EXPECT_TRUE(refreshing->refreshTexture);
    CvCylTracker* none = nullptr;
    cvCylReleaseTrackerContext(&none);  // harmless
}

TEST(CylTracker, ModelParametersFollowFromTheTwoGiven) {
    ErrorCollector errors;
    Tracker tracker = MakeTracker();
    const cv::Mat frame(144, 176, CV_8UC3, cv::Scalar(90, 120, 150));
    // Depth and height: f = d h / h_c = 0.5 x 60 / 0.2, r = 0.5 x 0.2 x w / 60 = w / 600.
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 50, 40, 48, 60, 0.5f, 0.2f, 0), 0);
    EXPECT_FLOAT_EQ(tracker->focal, 150);
    EXPECT_FLOAT_EQ(tracker->radius, 48.0f / 600);
    EXPECT_FLOAT_EQ(tracker->height, 0.2f);
    // Depth and focal length: the height follows from the new rectangle.
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 50, 40, 60, 75, 0.5f, 0, 150), 0);
    EXPECT_FLOAT_EQ(tracker->height, 0.25f);
    EXPECT_FLOAT_EQ(tracker->focal, 150);
    // Height and focal length give the depth.
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 50, 40, 60, 75, 0, 0.2f, 150), 0);
    EXPECT_FLOAT_EQ(tracker->pose[11], 0.4f);
    EXPECT_TRUE(Reported().empty());

    struct Refused {
        float depth, height, focal;
    };
    for (const Refused& r : {Refused{0.5f, 0.2f, 150}, Refused{0.5f, 0, 0}, Refused{0, 0.2f, 0}, Refused{0, 0, 150},
                             Refused{-0.5f, 0.2f, 0}}) {
        Reported().clear();
        EXPECT_EQ(cvCylInitModel(tracker.get(), &frame, 50, 40, 60, 75, r.depth, r.height, r.focal), -2);
        EXPECT_EQ(errors.LastMessage(), "Invalid model parameters were specified.");
        EXPECT_EQ(Reported().back().code, -5);
    }
    const cv::Mat small(100, 100, CV_8UC3);
    EXPECT_EQ(cvCylInitModel(tracker.get(), &small, 50, 40, 60, 75, 0.5f, 0.2f, 0), -2);
    EXPECT_EQ(errors.LastMessage(), "Invalid input frame.");
    EXPECT_EQ(cvCylInitModel(nullptr, &frame, 50, 40, 60, 75, 0.5f, 0.2f, 0), -2);
    EXPECT_EQ(errors.LastMessage(), "Null pointer to tracker context.");
    EXPECT_EQ(cvCylTrackModel(tracker.get(), nullptr), -2);
    EXPECT_EQ(errors.LastMessage(), "Invalid input frame.");
    EXPECT_EQ(cvCylTrackModel(nullptr, &frame), -2);
    EXPECT_EQ(errors.LastMessage(), "Null pointer to the tracker context.");
    cvCylGetModelPosition(tracker.get(), nullptr);
    EXPECT_EQ(errors.LastMessage(), "Null pointer to head config structure.");
}

TEST(CylTracker, PoseAndProjectionRightAfterInitialisation) {
    Tracker tracker = MakeTracker();
    const cv::Mat frame = FacePicture(176, 144);
    ASSERT_FALSE(frame.empty()) << "missing " << FacePicturePath();
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 61, 31, 45, 57, 0.5f, 0.2f, 0), 0);
    CvCylHeadConfig config;
    cvCylGetModelPosition(tracker.get(), &config);
    const float f = 0.5f * 57 / 0.2f;
    EXPECT_FLOAT_EQ(config.tx, 0.5f * float(61 + (45 - 176) / 2) / f);  // (45 - 176) / 2 truncates to -65
    EXPECT_FLOAT_EQ(config.ty, 0.5f * float(31 + (57 - 144) / 2) / f);
    EXPECT_FLOAT_EQ(config.tz, 0.5f);
    EXPECT_EQ(config.rx, 0);
    EXPECT_EQ(config.ry, 0);
    EXPECT_EQ(config.rz, 0);
    EXPECT_FLOAT_EQ(config.matrix[12], config.tx);  // the translation is the last column
    EXPECT_FLOAT_EQ(config.matrix[15], 1);

    CvCylProjection projection;
    cvCylGetProjection(tracker.get(), &projection);
    EXPECT_FLOAT_EQ(projection.height, 0.2f);
    EXPECT_FLOAT_EQ(projection.radius, 0.5f * 0.2f * 45 / 57);
    EXPECT_NEAR(projection.matrix[0], 2 * f / 176, 1e-4);
    EXPECT_NEAR(projection.matrix[5], -2 * f / 144, 1e-4);
    EXPECT_FLOAT_EQ(projection.matrix[10], 1.004008f);
    EXPECT_FLOAT_EQ(projection.matrix[11], 1);
    EXPECT_FLOAT_EQ(projection.matrix[14], -0.2004008f);
    EXPECT_EQ(projection.matrix[15], 0);

    // The template covers the face rectangle's middle, its weights highest in the centre.
    const CylRect region = tracker->levels[0].templateRegion;
    EXPECT_GT(region.width, 30);
    EXPECT_GT(region.height, 40);
    EXPECT_GT(tracker->levels[0].templateWeight.at<uint8_t>(60, 84), 200);  // the axis's projection
}

TEST(CylTracker, TemplateOnAFrameWhoseSidesAreNoMultipleOfFour) {
    Tracker tracker(cvCylCreateTrackerContext(175, 143, 100, 50, 1));
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->levels[2].templateWeight.cols, 43);
    const cv::Mat frame(143, 175, CV_8UC3, cv::Scalar(40, 80, 120));
    // A face reaching the right and bottom edges: its last columns and rows fall beyond level 2.
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 115, 83, 60, 60, 0.5f, 0.2f, 0), 0);
    const CylRect region = tracker->levels[0].templateRegion;
    EXPECT_EQ(region.x + region.width, 175);
    // Samples beyond level 2's last column are dropped, not wrapped into the next row's start.
    EXPECT_EQ(cv::countNonZero(tracker->levels[2].templateWeight.col(0)), 0);
    EXPECT_EQ(cv::countNonZero(tracker->levels[1].templateWeight.col(0)), 0);
}

// Rotation columns whose length underflows to 0 (or is 0): the read-out's ratio would be
// infinite or not a number and acos NaN, which the 50-degree test lets through.
TEST(CylTracker, ReadOutAnglesStayNumbers) {
    Tracker tracker = MakeTracker();
    for (const float value : {1e-30f, 0.0f}) {
        for (const int element : {5, 10, 0}) {  // the axes of the x, y and z angles
            tracker->pose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0, 1};
            tracker->pose[element] = value;
            CvCylHeadConfig config;
            cvCylGetModelPosition(tracker.get(), &config);
            EXPECT_EQ(config.rx, 0) << element << " " << value;
            EXPECT_EQ(config.ry, 0) << element << " " << value;
            EXPECT_EQ(config.rz, 0) << element << " " << value;
        }
    }
}

TEST(CylTracker, SmallFaceIsTrackedOnLevelZeroAlone) {
    Tracker tracker = MakeTracker();
    const cv::Mat frame = FacePicture(176, 144);
    ASSERT_FALSE(frame.empty());
    // A 30 x 36 face: its halved template region covers fewer than 500 pixels.
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, 70, 40, 30, 36, 0.5f, 0.2f, 0), 0);
    ASSERT_EQ(cvCylTrackModel(tracker.get(), &frame), 0);
    EXPECT_EQ(tracker->levelsUsed, 1);
    // A face of the photograph's size uses all three.
    const CylRect face = DetectedFace(frame);
    ASSERT_EQ(cvCylInitModel(tracker.get(), &frame, face.x, face.y, 2 * face.width, 2 * face.height, 0.5f, 0.2f, 0), 0);
    ASSERT_EQ(cvCylTrackModel(tracker.get(), &frame), 0);
    EXPECT_EQ(tracker->levelsUsed, 3);
}

TEST(CylTracker, TemplateWarpedOutOfTheFrameFailsAndKeepsThePose) {
    TrackedFace tracked;
    ASSERT_TRUE(tracked.Init());
    const Tracker& tracker = tracked.tracker;
    const cv::Mat& frame = tracked.frame;
    const CylMatrix before = tracker->pose;
    // Everything lands one frame width to the side, or on the camera plane, or nowhere.
    for (const float shift : {1.0f, -0.5f}) {
        tracker->relativePose[3] = shift;
        EXPECT_EQ(cvCylTrackModel(tracker.get(), &frame), -2) << shift;
        EXPECT_EQ(tracker->pose, before);
    }
    tracker->relativePose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};  // every Z becomes 0
    EXPECT_EQ(cvCylTrackModel(tracker.get(), &frame), -2);
    tracker->relativePose[10] = std::nanf("");
    EXPECT_EQ(cvCylTrackModel(tracker.get(), &frame), -2);
    EXPECT_EQ(tracker->pose, before);
}

TEST(CylTracker, UnchangedFrameKeepsThePose) {
    TrackedFace face;
    ASSERT_TRUE(face.Init());
    CvCylHeadConfig initial, tracked;
    cvCylGetModelPosition(face.tracker.get(), &initial);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(cvCylTrackModel(face.tracker.get(), &face.frame), 0);
    cvCylGetModelPosition(face.tracker.get(), &tracked);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(tracked.matrix[i], initial.matrix[i], 1e-3) << i;
    EXPECT_NEAR(tracked.rx, 0, 1e-3);
    EXPECT_NEAR(tracked.ry, 0, 1e-3);
    EXPECT_NEAR(tracked.rz, 0, 1e-3);
}

// Moved one pixel a frame, the face carries tx along by about depth / f a pixel.
TEST(CylTracker, FaceMovingSidewaysMovesTheTranslation) {
    for (const float step : {1.0f, -1.0f}) {
        TrackedFace face;
        ASSERT_TRUE(face.Init());
        CvCylHeadConfig start, now;
        cvCylGetModelPosition(face.tracker.get(), &start);
        const float perPixel = start.tz / face.tracker->focal;
        constexpr int kFrames = 4;
        for (int i = 1; i <= kFrames; ++i) {
            const cv::Mat moved = Shifted(face.frame, step * float(i));
            ASSERT_EQ(cvCylTrackModel(face.tracker.get(), &moved), 0) << i;
        }
        cvCylGetModelPosition(face.tracker.get(), &now);
        const float expected = step * kFrames * perPixel;
        EXPECT_NEAR(now.tx - start.tx, expected, 0.35f * std::fabs(expected)) << step;
        EXPECT_NEAR(now.ty - start.ty, 0, 0.35f * std::fabs(expected));
    }
}

TEST(CylAux, DetectsTheFaceOfThePhotograph) {
    const cv::Mat frame = FacePicture(176, 144);
    ASSERT_FALSE(frame.empty()) << "missing " << FacePicturePath();
    AuxMemStorage storage;
    CylRect face;
    ASSERT_EQ(auxDetectFace(&storage, &Cascade(), &frame, &face), 1);
    // The detection on the 135 x 111 picture, scaled back and shrunk by a tenth a side.
    std::vector<cv::Rect> found;
    cv::Mat grey, small;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, small, cv::Size(135, 111), 0, 0, cv::INTER_LINEAR_EXACT);
    cv::equalizeHist(small, small);
    cv::CascadeClassifier reference("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
    reference.detectMultiScale(small, found, 1.1, 2, 0, cv::Size(30, 30));
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(face.x, 1.3 * found[0].x + 0.1 * found[0].width, 1);
    EXPECT_NEAR(face.width, 1.3 * found[0].width - 0.2 * found[0].width, 1);
    EXPECT_NEAR(face.height, 1.3 * found[0].height - 0.2 * found[0].height, 1);
    EXPECT_GE(face.x, 0);
    EXPECT_LE(face.x + face.width, 176);

    // The effect squeezes a 1280 x 720 frame into 176 x 144: still one face.
    cv::Mat squeezed;
    cv::resize(FacePicture(1280, 720), squeezed, cv::Size(176, 144), 0, 0, cv::INTER_LINEAR_EXACT);
    EXPECT_EQ(auxDetectFace(&storage, &Cascade(), &squeezed, &face), 1);

    const cv::Mat blank(144, 176, CV_8UC3, cv::Scalar(128, 128, 128));
    EXPECT_EQ(auxDetectFace(&storage, &Cascade(), &blank, &face), 0);

    ErrorCollector errors;
    EXPECT_EQ(auxDetectFace(nullptr, &Cascade(), &frame, &face), 0);
    EXPECT_EQ(auxDetectFace(&storage, nullptr, &frame, &face), 0);
    EXPECT_EQ(auxDetectFace(&storage, &Cascade(), nullptr, &face), 0);
    ASSERT_EQ(Reported().size(), 3u);
    EXPECT_EQ(Reported()[0].code, -2);
    EXPECT_EQ(Reported()[0].message, "Invalid input data");
    EXPECT_EQ(Reported()[0].module, "cylaux");
}

// The photograph's face placed well inside a larger picture, looked for around where the whole
// search finds it: the same box, in the picture's pixels, not the searched part's. Areas
// without the face, heights that leave it out and an empty area find none; an area reaching
// past the picture is cut to it.
TEST(CylAux, TheSearchNearAFaceFindsItWhereTheWholeSearchDoes) {
    const cv::Mat photograph = FacePicture(220, 180);
    ASSERT_FALSE(photograph.empty()) << "missing " << FacePicturePath();
    cv::Mat picture(288, 512, CV_8UC3, cv::Scalar(120, 128, 136));
    photograph.copyTo(picture(cv::Rect(233, 87, 220, 180)));
    AuxMemStorage storage;
    CylRect whole;
    ASSERT_EQ(auxDetectFace(&storage, &Cascade(), &picture, &whole, 24), 1);
    ASSERT_GT(whole.x, 233);
    ASSERT_GT(whole.y, 87);
    const cv::Rect box(whole.x, whole.y, whole.width, whole.height);
    const cv::Rect around(box.x - box.width, box.y - box.height, 3 * box.width, 3 * box.height);
    const int least = box.height * 6 / 10, most = box.height * 16 / 10;
    struct Case {
        const char* what;
        cv::Rect area;
        int minHeight, maxHeight;
        bool found;
    } cases[] = {
        {"around the face", around, least, most, true},
        {"past the picture's corner", cv::Rect(box.x - 600, box.y - 400, box.width + 800, box.height + 600), least, most,
         true},
        {"left of the face", cv::Rect(0, 0, box.x, 288), least, most, false},
        {"above the face", cv::Rect(0, 0, 512, box.y), least, most, false},
        {"smaller faces only", around, 1, box.height / 2, false},
        {"larger faces only", around, box.height * 2, box.height * 3, false},
        {"empty", cv::Rect(box.x, box.y, 0, 0), least, most, false},
        {"outside the picture", cv::Rect(600, 300, 200, 200), least, most, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CylRect near;
        ASSERT_EQ(auxDetectFaceNear(&storage, &Cascade(), &picture, c.area, c.minHeight, c.maxHeight, &near, 24),
                  c.found ? 1 : 0);
        if (!c.found) continue;
        EXPECT_NEAR(near.x, whole.x, 2);
        EXPECT_NEAR(near.y, whole.y, 2);
        EXPECT_NEAR(near.width, whole.width, 2);
        EXPECT_NEAR(near.height, whole.height, 2);
    }

    ErrorCollector errors;
    CylRect face;
    EXPECT_EQ(auxDetectFaceNear(nullptr, &Cascade(), &picture, around, least, most, &face), 0);
    EXPECT_EQ(auxDetectFaceNear(&storage, nullptr, &picture, around, least, most, &face), 0);
    EXPECT_EQ(auxDetectFaceNear(&storage, &Cascade(), nullptr, around, least, most, &face), 0);
    EXPECT_EQ(auxDetectFaceNear(&storage, &Cascade(), &picture, around, least, most, nullptr), 0);
    EXPECT_EQ(Reported().size(), 4u);
}

TEST(CylAux, StabilisingTakesTheMeanOfNearRectangles) {
    struct Case {
        CylRect kept;
        CylRect next;
        bool taken;
        CylRect result;
    };
    const Case cases[] = {
        {{10, 10, 100, 100}, {19, 19, 109, 109}, true, {14, 14, 104, 104}},
        {{10, 10, 100, 100}, {20, 10, 100, 100}, false, {10, 10, 100, 100}},  // x by exactly a tenth
        {{10, 10, 100, 100}, {10, 10, 100, 90}, false, {10, 10, 100, 100}},   // height by exactly a tenth
        {{10, 10, 100, 100}, {10, 10, 91, 100}, true, {10, 10, 95, 100}},
        {{-3, -3, 50, 50}, {-6, 0, 50, 50}, true, {-4, -1, 50, 50}},          // truncated toward zero
        // A face an eighth of the picture's height in the 176 x 144 frame: a box two pixels
        // aside and larger is the same face; three pixels aside is not.
        {{74, 36, 15, 16}, {76, 34, 17, 18}, true, {75, 35, 16, 17}},
        {{74, 36, 15, 16}, {77, 36, 15, 16}, false, {74, 36, 15, 16}},
    };
    for (const Case& c : cases) {
        CylRect kept = c.kept;
        EXPECT_EQ(auxStabilizeFaceRect(&kept, c.next.x, c.next.y, c.next.width, c.next.height, false), c.taken);
        EXPECT_EQ(kept.x, c.result.x);
        EXPECT_EQ(kept.y, c.result.y);
        EXPECT_EQ(kept.width, c.result.width);
        EXPECT_EQ(kept.height, c.result.height);
    }
    CylRect kept{1, 2, 3, 4};
    EXPECT_TRUE(auxStabilizeFaceRect(&kept, 100, 100, 20, 20, true));
    EXPECT_EQ(kept.x, 100);
    EXPECT_EQ(kept.width, 20);
}

}  // namespace
