// Pasting a picture with alpha into a frame, fitting a frame into a smaller one, and the check
// of an XML file's nesting and attributes before parsing (a playlist of 1,000 and 8,000 items:
// the time per byte stays the same), against the copy of one frame (BM_Memcpy) in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "app/XmlParsingText.h"
#include "bench/common/BenchCommon.h"

namespace {

// A picture whose alpha runs through every value, so no pixel takes a shortcut.
std::vector<uint8_t> MakeRgbaPicture(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x + y);
            p[3] = uint8_t(x * 7 + y * 3);
        }
    return pixels;
}

void FillPattern(Frame& frame) {
    for (int y = 0; y < frame.height(); ++y) {
        uint8_t* row = frame.view().row(y);
        for (int i = 0; i < frame.width() * 3; ++i) row[i] = uint8_t(i * 5 + y);
    }
}

void BM_PasteImage(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<uint8_t> picture = MakeRgbaPicture(width, height);
    RgbaImageView source{picture.data(), width, height, width * 4};
    Frame frame(width, height);
    FillPattern(frame);
    for (auto _ : state) {
        PasteImage(source, frame.view(), 0, 0, width, height);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

void BM_FitResize(benchmark::State& state) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Frame source(width, height), target(640, 480);
    FillPattern(source);
    for (auto _ : state) {
        RectLTRB fit = FitRectKeepAspect(width, height, target.width(), target.height(), true);
        PasteImage(source.view(), target.view(), fit.left, fit.top, fit.width(), fit.height());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// A playlist file of `items` items of every attribute a saved one has, with a comment.
std::string MakePlayListText(int items) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<!-- saved -->\n<PlayList ActiveItemIndex=\"0\" "
                       "PlaybackMode=\"Paused\" LoopEnabled=\"1\"><PlayListItems>\n";
    for (int i = 0; i < items; ++i)
        text += "<PlayListItem Type=\"Desktop Capture\" Name=\"Desktop Type\" CaptureMode=\"CustomArea\" "
                "UpdateInterval=\"40\" Left=\"0\" Top=\"0\" Right=\"640\" Bottom=\"480\" Duration=\"5000\" "
                "CurPos=\"0\" />\n";
    return text + "</PlayListItems></PlayList>\n";
}

void BM_CheckXmlText(benchmark::State& state) {
    const std::string text = MakePlayListText(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(CheckXmlText(text, 64, 64, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
BENCHMARK(BM_PasteImage)->Args({1280, 720});
BENCHMARK(BM_FitResize)->Args({1280, 720});
BENCHMARK(BM_CheckXmlText)->Arg(1000)->Arg(8000);
