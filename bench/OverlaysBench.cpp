// Per-frame cost of the interactive overlays on a 1280 x 720 frame, against the shared frame
// copy: the scrolling text, the analog clock advancing 40 ms a frame, and the object against
// the paste of the same scaled picture. The frame is not restored between iterations (the
// overlays draw over what they drew). Real time: Qt's raster engine may fill with threads.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"
#include "bench/common/BenchCommon.h"
#include "effects/DateTimeEffect.h"
#include "effects/ObjectEffect.h"
#include "effects/TextEffect.h"

namespace {

Frame GreyFrame(int width, int height) {
    Frame frame(width, height);
    frame.fill(90, 110, 130);
    return frame;
}

template <typename Effect>
void RunFrames(benchmark::State& state, Effect& effect, Frame& frame) {
    effect.ProcessFrame(frame.view());  // first drawings outside the timing
    for (auto _ : state) {
        effect.ProcessFrame(frame.view());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

void TextScrollingHorizontally(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    CTextEffect effect(nullptr, "", "Text", "", 0);
    const std::string profilePath = std::filesystem::temp_directory_path() / "overlays_bench_profile.xml";
    {
        CXmlProfile profile;
        profile.Open(profilePath, 1);
        const int32_t drawRect[4] = {0, 200, 0, 0};
        profile.SetBinary("TextEffect", "DrawRect", drawRect, sizeof drawRect);
        effect.LoadPersistentSettings(&profile);
    }
    std::filesystem::remove(profilePath);
    effect.SetText("Hello over video, scrolling text");
    effect.SetScrolling(1, 0);
    effect.SetFrameSize(0, 0, width, height);
    effect.Start();
    Frame frame = GreyFrame(width, height);
    RunFrames(state, effect, frame);
}

void AnalogClock(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    int64_t milliseconds = 0;
    const std::time_t base = 1767225600;  // a fixed day
    CDateTimeEffect effect(nullptr, "", "Clock", "", 0, [&]() -> std::optional<std::tm> {
        milliseconds += 40;
        const std::time_t now = base + std::time_t(milliseconds / 1000);
        std::tm time{};
        gmtime_r(&now, &time);
        return time;
    });
    effect.SetClockType(1);
    effect.SetDateType(3);
    effect.SetFrameSize(0, 0, width, height);
    effect.Start();
    if (!effect.HasSkin()) state.SkipWithError("no clock skin: build the data tree first");
    Frame frame = GreyFrame(width, height);
    RunFrames(state, effect, frame);
}

// A 352 x 288 picture with an alpha channel: a disc fading out to the edges.
QImage ObjectPicture() {
    QImage picture(352, 288, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int dx = x - 176, dy = y - 144;
            const int alpha = std::max(0, 255 - (dx * dx + dy * dy) / 80);
            picture.setPixel(x, y, qRgba(200, 60 + y % 100, 40 + x % 150, alpha));
        }
    return picture;
}

// The object effects write their packages under the local data folder: a scratch one here.
std::string ObjectPackage() {
    static std::string package;
    if (!package.empty()) return package;
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "overlays_bench";
    std::filesystem::create_directories(scratch);
    setenv("XDG_STATE_HOME", scratch.c_str(), 1);
    const std::string picture = (scratch / "object.png").string();
    ObjectPicture().save(QString::fromStdString(picture), "PNG");
    { CObjectEffect maker(picture, "Bench"); }
    package = (scratch / "object.pzf").string();
    std::filesystem::copy_file(scratch / "Pelzora" / "NewEffect.pzf", package,
                               std::filesystem::copy_options::overwrite_existing);
    return package;
}

void ObjectEffect(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    CObjectEffect effect(nullptr, "Objects", "object", "", 0, ObjectPackage(), 1);
    effect.SetFrameSize(0, 0, width, height);
    if (!effect.Start()) state.SkipWithError("the object did not start");
    Frame frame = GreyFrame(width, height);
    RunFrames(state, effect, frame);
}

// The baseline of the object: the same scaled picture pasted by itself.
void PasteObject(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const QImage rgba = ObjectPicture().convertToFormat(QImage::Format_RGBA8888).mirrored();
    const cv::Mat picture(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar*>(rgba.constBits()),
                          size_t(rgba.bytesPerLine()));
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR_EXACT);
    const RgbaImageView view{scaled.data, scaled.cols, scaled.rows, int(scaled.step[0])};
    Frame frame = GreyFrame(width, height);
    for (auto _ : state) {
        PasteImage(view, frame.view(), 0, 0, width, height);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.byteSize()));
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720)->UseRealTime();
BENCHMARK(TextScrollingHorizontally)->Name("BM_TextEffect/scroll_h")->Args({1280, 720})->UseRealTime();
BENCHMARK(AnalogClock)->Name("BM_DateTime/analog")->Args({1280, 720})->UseRealTime();
BENCHMARK(PasteObject)->Name("BM_PasteImage/object")->Args({1280, 720})->UseRealTime();
BENCHMARK(ObjectEffect)->Name("BM_ObjectEffect")->Args({1280, 720})->UseRealTime();

// Fonts need the application object: one for the whole run, offscreen, gone before the
// program's own exit handlers run.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
