// The effects library's face masks and background replacement at 1280×720, called through
// dlopen as the program calls them (BM_Glimmet/<case>), each beside the OpenCV calls the
// case amounts to on the same frames (BM_Primitive/<case>):
//   bkg          a 5×5 box blur, three rounds of absdiff + grey + threshold (+ add), the
//                ±12 shifts, a dilation, 3×3 and 13×13 box blurs, the external contours
//                drawn, the flood fill and the to-zero threshold; the library adds its flips
//                and the blend
//   mask_search  grey, area resize, equalisation, the face cascade (scale 1.5, no
//                neighbours) and the eye cascade in both eye regions, then the mask scaled and
//                turned; a detection is forced every iteration
//   mask_track   frames that would be tracked, the face moving 3 pixels between them. At this
//                size the face the detector can find (at least a sixth of the frame wide) is
//                so large that the tracked eye line lies more than 70 pixels above the face
//                centre, which ends tracking: every other frame the points are placed (grey
//                only), on the others they are followed (pyramid, flow), lost, and the face
//                is detected anew (as in mask_search); the mask is scaled and turned on every
//                frame
// The plain cases run on one thread (cv::setNumThreads(1)), the _mt cases on OpenCV's
// workers. Each iteration starts from a copy of its input frame, on both sides.
// BM_Glimmet/face_search/<width>/<height>/<percent> is the accessory's detection (as
// mask_search, one thread) at each size a client may read, the face that percentage of the
// frame's height (a third; a fifth, a movie of another shape fitted in, at the two smallest
// sizes), against BM_Memcpy/<width>/<height>, the copy of a frame of that size;
// BM_Glimmet/no_face_search/<width>/<height> the same on a frame without a face.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/video/tracking.hpp>

#include "bench/common/BenchCommon.h"
#include "glimmet/GlimmetExports.h"
#include "tests/glimmet/FacePicture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
std::string CascadeFolder() { return (BuildFolder() / "data/effect_data/GMdata").string(); }

// A private copy of build/bin/libglimmet.so, so its engine is this file's alone.
struct FaceLibrary {
    FaceLibrary() {
        const fs::path copy = fs::temp_directory_path() / ("glimmet-face-bench-" + std::to_string(getpid()) + ".so");
        fs::copy_file(BuildFolder() / "bin/libglimmet.so", copy, fs::copy_options::overwrite_existing);
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        fs::remove(copy);
        if (!handle) throw std::runtime_error(dlerror());
        init = reinterpret_cast<glimmet::InitFn>(dlsym(handle, "_GM_init"));
        setMask = reinterpret_cast<glimmet::SetMaskImageFn>(dlsym(handle, "_GM_set_mask_image"));
        processMask = reinterpret_cast<glimmet::ProcessMaskFn>(dlsym(handle, "_GM_process_mask"));
        snapshot = reinterpret_cast<glimmet::GetBkgSnapshotFn>(dlsym(handle, "_GM_get_bkg_snapshot"));
        setBkg = reinterpret_cast<glimmet::SetBkgFn>(dlsym(handle, "_GM_set_bkg"));
        processBkg = reinterpret_cast<glimmet::ProcessBkgFn>(dlsym(handle, "_GM_process_bkg"));
        Resize(kWidth, kHeight);
    }
    void Resize(int width, int height) {
        if (init((BuildFolder() / "data/effect_data").c_str(), width, height, 0, 0) != 1)
            throw std::runtime_error("the library found no cascades in the data tree");
    }
    void* handle = nullptr;
    glimmet::InitFn init = nullptr;
    glimmet::SetMaskImageFn setMask = nullptr;
    glimmet::ProcessMaskFn processMask = nullptr;
    glimmet::GetBkgSnapshotFn snapshot = nullptr;
    glimmet::SetBkgFn setBkg = nullptr;
    glimmet::ProcessBkgFn processBkg = nullptr;
};

FaceLibrary& Glimmet() {
    static FaceLibrary library;
    return library;
}

// ---- Frames -------------------------------------------------------------------------------

// An empty scene: soft gradients with a little grain.
cv::Mat Scene() {
    cv::Mat scene(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            scene.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(60 + x / 10), uint8_t(90 + y / 8), uint8_t(120 + (x + y) / 20));
    cv::Mat grain(scene.size(), CV_8UC3);
    cv::RNG(7).fill(grain, cv::RNG::UNIFORM, 0, 6);
    scene += grain;
    return scene;
}

// The scene with a person-sized shape in front of it and 300 small specks.
cv::Mat SceneWithPerson(const cv::Mat& scene) {
    cv::Mat frame = scene.clone();
    cv::ellipse(frame, cv::Point(640, 300), cv::Size(110, 140), 0, 0, 360, cv::Scalar(40, 70, 160), cv::FILLED);
    cv::rectangle(frame, cv::Rect(440, 420, 400, 300), cv::Scalar(150, 60, 30), cv::FILLED);
    cv::RNG rng(11);
    for (int i = 0; i < 300; ++i) {
        const cv::Point at(rng.uniform(0, kWidth - 3), rng.uniform(0, kHeight - 3));
        cv::rectangle(frame, cv::Rect(at, cv::Size(3, 3)), cv::Scalar(255, 255, 255), cv::FILLED);
    }
    return frame;
}

// A 200 × 190 B,G,R,A hat: opaque in its middle, fading out to its edges.
std::vector<uint8_t> HatMask() {
    cv::Mat hat(190, 200, CV_8UC4, cv::Scalar(20, 30, 200, 0));
    cv::ellipse(hat, cv::Point(100, 95), cv::Size(90, 80), 0, 0, 360, cv::Scalar(20, 30, 200, 255), cv::FILLED);
    cv::GaussianBlur(hat, hat, cv::Size(9, 9), 0);
    return std::vector<uint8_t>(hat.data, hat.data + hat.total() * 4);
}

cv::Mat FaceFrame(int shift) { return facepicture::FaceCrop(kWidth, kHeight, shift); }

// ---- Cases --------------------------------------------------------------------------------

enum class Case { Bkg, MaskSearch, MaskTrack };

// Frames run on one thread, or on OpenCV's workers, for the benchmark's life.
class ThreadsScope {
public:
    explicit ThreadsScope(bool multi) : saved_(cv::getNumThreads()) { cv::setNumThreads(multi ? saved_ : 1); }
    ~ThreadsScope() { cv::setNumThreads(saved_); }

private:
    int saved_;
};

void RunGlimmet(benchmark::State& state, Case which, bool multi) {
    FaceLibrary& library = Glimmet();
    ThreadsScope threads(multi);
    const std::vector<uint8_t> hat = HatMask();
    std::vector<cv::Mat> inputs;
    if (which == Case::Bkg) {
        cv::Mat scene = Scene(), still(kHeight, kWidth, CV_8UC3, cv::Scalar(10, 120, 30));
        if (library.snapshot(scene.data, kWidth, kHeight, 0) != 1 || library.setBkg(still.data, 2, kWidth, kHeight, 0) != 1)
            state.SkipWithError("the library took no reference");
        inputs.push_back(SceneWithPerson(scene));
    } else {
        library.setMask(hat.data(), 200, 190, 1, 100, 0, 0);
        // The program's frames run bottom-up.
        for (int shift : {0, 1}) {
            inputs.push_back(FaceFrame(shift));
            cv::flip(inputs.back(), inputs.back(), 0);
        }
        cv::Mat probe = inputs[0].clone();
        library.processMask(probe.data, 0, 0);
        if (cv::norm(probe, inputs[0], cv::NORM_INF) == 0) state.SkipWithError("the library found no face");
    }
    cv::Mat frame(kHeight, kWidth, CV_8UC3);
    size_t i = 0;
    for (auto _ : state) {
        inputs[i++ % inputs.size()].copyTo(frame);
        int result = 0;
        if (which == Case::Bkg) {
            result = library.processBkg(frame.data, 0, 0, 0, 0);
        } else {
            if (which == Case::MaskSearch) library.setMask(hat.data(), 200, 190, 1, 100, 0, 0);  // detect anew
            result = library.processMask(frame.data, 0, 0);
        }
        if (result != 1) state.SkipWithError("the library refused the frame");
        benchmark::ClobberMemory();
    }
}

// The OpenCV calls of the background replacement.
struct BkgPrimitive {
    BkgPrimitive() {
        const cv::Mat scene = Scene();
        cv::blur(scene, reference, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        cv::add(reference, cv::Scalar::all(20), bright);
        cv::subtract(reference, cv::Scalar::all(20), dark);
        input = SceneWithPerson(scene);
        mask.create(input.size(), CV_8UC1);
    }
    void Difference(const cv::Mat& against, bool first) {
        cv::absdiff(against, smoothed, difference);
        cv::cvtColor(difference, grey, cv::COLOR_BGR2GRAY);
        cv::threshold(grey, first ? accumulated : grey, 20, 255, cv::THRESH_BINARY);
        if (!first) cv::add(accumulated, grey, accumulated);
    }
    void Run(cv::Mat& frame) {
        input.copyTo(frame);
        cv::blur(frame, smoothed, cv::Size(5, 5), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        Difference(reference, true);
        cv::add(smoothed, cv::Scalar::all(12), smoothed);
        Difference(bright, false);
        cv::subtract(smoothed, cv::Scalar::all(24), smoothed);
        Difference(dark, false);
        cv::dilate(accumulated, accumulated, cv::Mat());
        cv::blur(accumulated, accumulated, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        std::vector<std::vector<cv::Point>> outlines;
        cv::findContours(accumulated, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
        mask.setTo(255);
        for (size_t i = 0; i < outlines.size(); ++i)
            if (outlines[i].size() >= 190 && cv::arcLength(outlines[i], true) > 200)
                cv::drawContours(mask, outlines, int(i), cv::Scalar(0), 3, cv::LINE_8);
        cv::Rect bounds;
        cv::floodFill(mask, cv::Point(0, 0), cv::Scalar(50), &bounds, cv::Scalar(0), cv::Scalar(0), 8);
        if (bounds.width < kWidth - 1) cv::floodFill(mask, cv::Point(kWidth - 1, 0), cv::Scalar(50), nullptr, 0, 0, 8);
        cv::threshold(mask, mask, 50, 0, cv::THRESH_TOZERO_INV);
        cv::blur(mask, mask, cv::Size(13, 13), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    }
    cv::Mat input, reference, bright, dark, smoothed, difference, grey, accumulated, mask;
};

// The OpenCV calls of the face cases, on regions found once the way the library finds them.
struct MaskPrimitive {
    MaskPrimitive() {
        if (!face.load(CascadeFolder() + "/haarcascade_frontalface_alt.xml") || !eyes.load(CascadeFolder() + "/eye_8.xml"))
            throw std::runtime_error("no cascades in the data tree");
        inputs = {FaceFrame(0), FaceFrame(1)};
        detection.create(cvRound(kHeight / 1.3), cvRound(kWidth / 1.3), CV_8UC1);
        std::vector<cv::Rect> found;
        Detect(inputs[0], found);
        cv::Rect2d mean;
        for (const cv::Rect& r : found) mean.x += r.x, mean.y += r.y, mean.width += r.width, mean.height += r.height;
        const double n = std::max<size_t>(1, found.size()) / 1.3;
        const cv::Rect faceRect(int(mean.x / n), int(mean.y / n), int(mean.width / n), int(mean.height / n));
        const int top = faceRect.y + 25, bottom = faceRect.y + 30 + int((faceRect.height - 30) / 2.2);
        const int half = faceRect.width / 2;
        regions[0] = cv::Rect(faceRect.x + 10, top, half - 15, bottom - top) & cv::Rect(0, 0, kWidth, kHeight);
        regions[1] = cv::Rect(faceRect.x + half + 5, top, half - 15, bottom - top) & cv::Rect(0, 0, kWidth, kHeight);
        maskSize = int(4 * faceRect.width * 0.42);
        const cv::Mat hat(190, 200, CV_8UC4, const_cast<uint8_t*>(HatMask().data()));
        hat.copyTo(mask);
        points.resize(7);
        for (int i = 0; i < 7; ++i) points[i] = cv::Point2f(float(faceRect.x + faceRect.width * (i + 1) / 8), float(top));
    }
    void Detect(const cv::Mat& frame, std::vector<cv::Rect>& found) {
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        cv::resize(grey, detection, detection.size(), 0, 0, cv::INTER_AREA);
        cv::equalizeHist(detection, detection);
        face.detectMultiScale(detection, found, 1.5, 0, 0, cv::Size(kWidth / 6, kHeight / 6));
    }
    void DrawMask() {
        cv::resize(mask, scaled, cv::Size(maskSize, int(maskSize / (200 / 190.f))), 0, 0, cv::INTER_AREA);
        const int side = int(scaled.cols * 1.45);
        cv::Mat square(side, side, CV_8UC4, cv::Scalar::all(0));
        scaled.copyTo(square(cv::Rect((side - scaled.cols) / 2, (side - scaled.rows) / 2, scaled.cols, scaled.rows)));
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(side / 2, side / 2), 3, 1);
        cv::warpAffine(square, turned, turn, square.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    void Search(cv::Mat& frame) {
        inputs[0].copyTo(frame);
        std::vector<cv::Rect> found;
        Detect(frame, found);
        DetectEyes();
        DrawMask();
    }
    void Track(cv::Mat& frame) {
        const bool follow = index % 2 == 1;
        inputs[index++ % 2].copyTo(frame);
        cv::cvtColor(frame, trackingGrey, cv::COLOR_BGR2GRAY);
        if (follow) {
            cv::buildOpticalFlowPyramid(previousGrey, previousPyramid, cv::Size(9, 9), 2);
            cv::buildOpticalFlowPyramid(trackingGrey, currentPyramid, cv::Size(9, 9), 2);
            cv::calcOpticalFlowPyrLK(previousPyramid, currentPyramid, points, moved, status, errors, cv::Size(9, 9), 2,
                                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 260, 0.001));
            std::vector<cv::Rect> found;
            Detect(frame, found);
            DetectEyes();
        }
        std::swap(previousGrey, trackingGrey);
        DrawMask();
    }
    void DetectEyes() {
        std::vector<cv::Rect> found;
        for (const cv::Rect& region : regions) {
            cv::resize(grey(region), doubled, region.size() * 2, 0, 0, cv::INTER_AREA);
            eyes.detectMultiScale(doubled, found, 1.1, 0, 0, cv::Size(8, 8));
        }
    }
    cv::CascadeClassifier face, eyes;
    std::vector<cv::Mat> inputs;
    cv::Mat grey, detection, doubled, mask, scaled, turned, trackingGrey, previousGrey;
    cv::Rect regions[2];
    int maskSize = 0;
    std::vector<cv::Mat> previousPyramid, currentPyramid;
    std::vector<cv::Point2f> points, moved;
    std::vector<uint8_t> status;
    std::vector<float> errors;
    size_t index = 0;
};

void RunPrimitive(benchmark::State& state, Case which, bool multi) {
    ThreadsScope threads(multi);
    cv::Mat frame(kHeight, kWidth, CV_8UC3);
    if (which == Case::Bkg) {
        BkgPrimitive primitive;
        for (auto _ : state) {
            primitive.Run(frame);
            benchmark::DoNotOptimize(primitive.mask.data);
            benchmark::ClobberMemory();
        }
        return;
    }
    MaskPrimitive primitive;
    for (auto _ : state) {
        if (which == Case::MaskSearch) primitive.Search(frame);
        else primitive.Track(frame);
        benchmark::DoNotOptimize(primitive.turned.data);
        benchmark::ClobberMemory();
    }
}

// The detection forced on every frame at the benchmark's size; the library is left at the
// size the other cases use.
void GlimmetFaceSearch(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const double share = state.range(2) / 100.0;
    FaceLibrary& library = Glimmet();
    ThreadsScope threads(false);
    library.Resize(width, height);
    const std::vector<uint8_t> hat = HatMask();
    cv::Mat input = facepicture::FaceFilling(width, height, share), frame(height, width, CV_8UC3);
    cv::flip(input, input, 0);  // the program's frames run bottom-up
    library.setMask(hat.data(), 200, 190, 1, 100, 0, 0);
    input.copyTo(frame);
    library.processMask(frame.data, 0, 0);
    if (cv::norm(frame, input, cv::NORM_INF) == 0) state.SkipWithError("the library found no face");
    for (auto _ : state) {
        input.copyTo(frame);
        library.setMask(hat.data(), 200, 190, 1, 100, 0, 0);  // detect anew
        if (library.processMask(frame.data, 0, 0) != 1) state.SkipWithError("the library refused the frame");
        benchmark::ClobberMemory();
    }
    library.Resize(kWidth, kHeight);
}

// A frame without a face, searched on every frame as the library does while it finds none:
// both face searches run.
void GlimmetNoFaceSearch(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    FaceLibrary& library = Glimmet();
    ThreadsScope threads(false);
    library.Resize(width, height);
    const std::vector<uint8_t> hat = HatMask();
    cv::Mat input(height, width, CV_8UC3), frame(height, width, CV_8UC3);
    cv::RNG(7).fill(input, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(input, input, cv::Size(9, 9), 0);
    library.setMask(hat.data(), 200, 190, 1, 100, 0, 0);
    for (auto _ : state) {
        input.copyTo(frame);
        if (library.processMask(frame.data, 0, 0) != 1) state.SkipWithError("the library refused the frame");
        benchmark::ClobberMemory();
    }
    if (cv::norm(frame, input, cv::NORM_INF) != 0) state.SkipWithError("the library found a face in noise");
    library.Resize(kWidth, kHeight);
}

// Each case right beside its baseline.
const bool kRegistered = [] {
    struct Entry {
        const char* name;
        Case which;
        bool multi;
    };
    for (const Entry& e : {Entry{"bkg", Case::Bkg, false}, Entry{"mask_search", Case::MaskSearch, false},
                           Entry{"mask_track", Case::MaskTrack, false}, Entry{"mask_search_mt", Case::MaskSearch, true},
                           Entry{"mask_track_mt", Case::MaskTrack, true}}) {
        benchmark::RegisterBenchmark((std::string("BM_Glimmet/") + e.name).c_str(), RunGlimmet, e.which, e.multi)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Primitive/") + e.name).c_str(), RunPrimitive, e.which, e.multi)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    for (auto [width, height] : {std::pair{320, 240}, std::pair{352, 288}, std::pair{640, 480}, std::pair{960, 540},
                                 std::pair{1280, 720}, std::pair{1366, 768}, std::pair{1920, 1080}}) {
        for (int percent : {33, 20}) {
            if (percent == 20 && height > 288) continue;
            benchmark::RegisterBenchmark("BM_Glimmet/face_search", GlimmetFaceSearch)
                ->Args({width, height, percent})->Unit(benchmark::kMicrosecond)->UseRealTime();
        }
        if (width == 320 || width == 640 || width == 1920)
            benchmark::RegisterBenchmark("BM_Glimmet/no_face_search", GlimmetNoFaceSearch)
                ->Args({width, height})->Unit(benchmark::kMicrosecond)->UseRealTime();
        if (width != 1280)  // that one is the other cases' baseline already
            benchmark::RegisterBenchmark("BM_Memcpy", benchcommon::Memcpy)->Args({width, height});
    }
    return true;
}();

}  // namespace
