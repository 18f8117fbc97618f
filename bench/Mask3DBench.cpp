// Per-frame cost of the 3D masks, each beside its baseline from the same run:
//   BM_CylTrack/176/144 (the face moved 2 pixels; the model is initialised on the unmoved frame
//   outside the timing before each track) against BM_AuxDetectFace/176/144 (same frame), both
//   on one thread; BM_AuxDetectFace/384/216 is the search in the picture the mask gives the
//   detector for a 16:9 frame, against the same baseline;
//   BM_Mask3D/cat/1280/720 (tracking the face, the cylinder drawn and read back) against
//   BM_GlRoundTrip/1280/720 (the frame into its 2048 x 1024 texture, one quad, read back),
//   both in real time, since llvmpipe renders on threads of its own.
//   BM_Mask3DResize/W/H/W2/H2/F (a cat mask on the tracked face changing its frame size from
//   W x H to W2 x H2, with F = 1 also its first frame there; the change back and a frame at
//   W x H outside the timing) against BM_Memcpy/1920/1080, in real time.
//   BM_Mask3DLooking/W/H/P (a cat mask tracking the face of a W x H frame, the effect's clock
//   moved P ms a frame: at 40, 25 frames a second, the face is looked for at every sixth frame
//   as while a mask is drawn; at 201 at every frame, the cost of a frame with the look) against
//   BM_Memcpy/W/H, in real time.
// Each frame-size benchmark first restores the frame from its original, as the effect changes
// it: both sides of the ratio include that copy.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include <opencv2/core/utility.hpp>

#include "bench/common/BenchCommon.h"
#include "effects/CylAux.h"
#include "effects/CylTracker.h"
#include "effects/EglPbufferContext.h"
#include "effects/FaceFinder.h"
#include "effects/Mask3DEffect.h"
#include "tests/effects/masks3d/FacePicture.h"

namespace {

CFaceFinder& Cascade() {
    static CFaceFinder finder;
    if (!finder.IsLoaded()) finder.Load(CMask3DEffect::DefaultDataFolder() + "haarcascade_frontalface_alt2.xml");
    return finder;
}

void AuxDetectFace(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat frame = FacePicture(int(state.range(0)), int(state.range(1)));
    if (frame.empty() || !Cascade().IsLoaded()) return state.SkipWithError("face picture or cascade missing");
    AuxMemStorage storage;
    CylRect face;
    for (auto _ : state) benchmark::DoNotOptimize(auxDetectFace(&storage, &Cascade(), &frame, &face));
}

void CylTrack(benchmark::State& state) {
    cv::setNumThreads(1);
    const int width = int(state.range(0)), height = int(state.range(1));
    const cv::Mat frame = FacePicture(width, height);
    if (frame.empty() || !Cascade().IsLoaded()) return state.SkipWithError("face picture or cascade missing");
    const cv::Mat moved = Shifted(frame, 2);
    AuxMemStorage storage;
    CylRect face;
    if (!auxDetectFace(&storage, &Cascade(), &frame, &face)) return state.SkipWithError("no face found");
    CvCylTracker* tracker = cvCylCreateTrackerContext(width, height, 100, 50, kCylThreeLevels);
    for (auto _ : state) {
        state.PauseTiming();
        cvCylInitModel(tracker, &frame, face.x, face.y, face.width, face.height, 0.5f, 0.2f, 0);
        state.ResumeTiming();
        if (cvCylTrackModel(tracker, &moved) != 0) state.SkipWithError("lost the face");
    }
    state.counters["levels"] = tracker->levelsUsed;
    cvCylReleaseTrackerContext(&tracker);
}

// A cat mask made with `seams` tracks the face of a W x H frame; each timed frame is the face
// drawn anew and masked, then `afterFrame` runs (the clock moved on, say).
void TrackedMaskFrames(benchmark::State& state, CMask3DEffect::Seams seams, const std::function<void()>& afterFrame) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame original = FaceFrame(width, height);
    if (original.empty()) return state.SkipWithError("face picture missing");
    CMask3DEffect effect(nullptr, "Face accessories", "Cat", "", 0, CMask3DEffect::kCat, std::move(seams));
    effect.SetFrameSize(0, 0, width, height);
    if (effect.Start() != 1) return state.SkipWithError("no rendering context");
    Frame frame = original.clone();
    for (int i = 0; i < 8; ++i) {  // five steady detections, then tracking
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
        afterFrame();
    }
    if (effect.GetTrackingState().trackResult != 0) return state.SkipWithError("the face is not tracked");
    for (auto _ : state) {
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
        benchmark::DoNotOptimize(frame.data());
        afterFrame();
    }
    state.counters["tracked"] = effect.GetTrackingState().trackResult == 0;
}

void Mask3D(benchmark::State& state) { TrackedMaskFrames(state, {}, [] {}); }

void Mask3DLooking(benchmark::State& state) {
    const auto period = uint32_t(state.range(2));
    uint32_t now = 1000;
    CMask3DEffect::Seams seams;
    seams.clock = [&now] { return now; };
    TrackedMaskFrames(state, std::move(seams), [&now, period] { now += period; });
}

void Mask3DResize(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int newWidth = int(state.range(2)), newHeight = int(state.range(3));
    const Frame original = FaceFrame(width, height), newOriginal = FaceFrame(newWidth, newHeight);
    if (original.empty() || newOriginal.empty()) return state.SkipWithError("face picture missing");
    CMask3DEffect effect(nullptr, "Face accessories", "Cat", "", 0, CMask3DEffect::kCat);
    effect.SetFrameSize(0, 0, width, height);
    if (effect.Start() != 1) return state.SkipWithError("no rendering context");
    Frame frame = original.clone(), newFrame = newOriginal.clone();
    for (int i = 0; i < 8; ++i) {  // five steady detections, then tracking
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
    }
    for (auto _ : state) {
        if (effect.SetFrameSize(width, height, newWidth, newHeight) != 1) return state.SkipWithError("not resized");
        if (state.range(4) != 0) effect.ProcessFrame(newFrame.view());
        state.PauseTiming();
        effect.SetFrameSize(newWidth, newHeight, width, height);
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        effect.ProcessFrame(frame.view());
        std::memcpy(newFrame.data(), newOriginal.data(), newFrame.byteSize());
        state.ResumeTiming();
    }
    state.counters["tracked"] = effect.GetTrackingState().trackResult == 0;
}

// What the effect does at the least per frame: upload, one textured quad, read back.
void GlRoundTrip(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const Frame original = FaceFrame(width, height);
    if (original.empty()) return state.SkipWithError("face picture missing");
    std::unique_ptr<EglPbufferContext> context = EglPbufferContext::Create(width, height);
    if (!context) return state.SkipWithError("no rendering context");
    EglPbufferContext::Current current = context->MakeCurrent();
    constexpr int kTextureWidth = 2048, kTextureHeight = 1024;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, kTextureWidth, kTextureHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glEnable(GL_TEXTURE_2D);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 1, 1, 0, -1, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    Frame frame = original.clone();
    const float s = float(width) / kTextureWidth, t = float(height) / kTextureHeight;
    for (auto _ : state) {
        std::memcpy(frame.data(), original.data(), frame.byteSize());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, frame.data());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(0, 0);
        glTexCoord2f(s, 0), glVertex2f(1, 0);
        glTexCoord2f(s, t), glVertex2f(1, 1);
        glTexCoord2f(0, t), glVertex2f(0, 1);
        glEnd();
        glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    glDeleteTextures(1, &texture);
}

}  // namespace

BENCHMARK(CylTrack)->Name("BM_CylTrack")->Args({176, 144})->Unit(benchmark::kMillisecond);
BENCHMARK(AuxDetectFace)->Name("BM_AuxDetectFace")->Args({176, 144})->Args({384, 216})->Unit(benchmark::kMillisecond);
BENCHMARK(Mask3D)->Name("BM_Mask3D/cat")->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mask3DResize)
    ->Name("BM_Mask3DResize")
    ->ArgsProduct({{320}, {240}, {1920}, {1080}, {0, 1}})
    ->ArgsProduct({{1920}, {1080}, {320}, {240}, {0, 1}})
    ->ArgsProduct({{320}, {240}, {1280}, {720}, {0, 1}})
    ->Iterations(20)  // each also runs a frame and a change of size outside the timing
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
PZ_BENCH_MEMCPY(1920, 1080);
BENCHMARK(GlRoundTrip)->Name("BM_GlRoundTrip")->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK(Mask3DLooking)
    ->Name("BM_Mask3DLooking/cat")
    ->ArgsProduct({{1280}, {720}, {40, 201}})
    ->ArgsProduct({{640}, {480}, {40, 201}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
PZ_BENCH_MEMCPY(640, 480);
