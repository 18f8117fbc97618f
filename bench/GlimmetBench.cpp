// Each colour and lens kind of the effects library at 1280×720, called through dlopen as
// the program calls it (BM_Glimmet/<kind>), beside the plain OpenCV calls that kind
// amounts to on the same frame (BM_Primitive/<kind>), each case right after the other:
//   lens 1         cv::remap with the swirl's source map (nearest)
//   lens 2         cv::flip of the left half into the right half
//   lens 3..7      cv::remap with the kind's source map (nearest), then 3×3 cv::GaussianBlur
//   colour 16      cv::LUT (255 − v)
//   colour 17      cv::transform (the grey average)
//   colour 18      cv::transform (the luma recolour), then 25×25 cv::blur
//   colour 24      cv::transform (the luma recolour), then 5×5 cv::GaussianBlur
//   colour 25      cv::transform (the luma-to-sepia matrix)
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/common/BenchCommon.h"
#include "glimmet/GlimmetExports.h"
#include "glimmet/LensTables.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The library next to the program folder's sibling bench/: build/bin/libglimmet.so.
struct Library {
    Library() {
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::path build = self.parent_path().parent_path();
        handle = dlopen((build / "bin/libglimmet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        auto init = reinterpret_cast<glimmet::InitFn>(dlsym(handle, "_GM_init"));
        color = reinterpret_cast<glimmet::ProcessColorFn>(dlsym(handle, "_GM_process_color"));
        lens = reinterpret_cast<glimmet::ProcessLensFn>(dlsym(handle, "_GM_process_lens"));
        // Colour and lens kinds need the size only; the cascades may be missing here.
        init((build / "data/effect_data").c_str(), kWidth, kHeight, 0, 0);
    }
    void* handle = nullptr;
    glimmet::ProcessColorFn color = nullptr;
    glimmet::ProcessLensFn lens = nullptr;
};

Library& Glimmet() {
    static Library library;
    return library;
}

cv::Mat NoiseFrame() {
    cv::Mat frame(kHeight, kWidth, CV_8UC3);
    cv::RNG(7).fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

bool IsLensKind(int kind) { return kind <= 7; }

void BM_Glimmet(benchmark::State& state, int kind) {
    Library& library = Glimmet();
    cv::Mat frame = NoiseFrame();
    for (auto _ : state) {
        int result = IsLensKind(kind) ? library.lens(frame.data, kind) : library.color(frame.data, kind);
        if (result != 1) state.SkipWithError("the library refused the kind");
        benchmark::ClobberMemory();
    }
}

// Remap maps (nearest, fixed point) with the library's own source tables.
cv::Mat RemapMap(int kind) {
    glimmet::CLensTables tables;
    std::vector<int> sources(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) sources[i] = i;
    if (kind == 1) {
        tables.BuildWarpTable(kWidth, kHeight);
        const int n = tables.warpSize(), top = (kHeight - n) / 2, left = (kWidth - n) / 2;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                int pixel = (top + j) * kWidth + left + i;
                sources[pixel] += tables.warpTable()[j * n + i] / 3;
            }
        }
    } else {
        tables.BuildLensMap(kWidth, kHeight, kind);
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (tables.lensMap()[i] >= 0) sources[i] = tables.lensMap()[i] / 3;
        }
    }
    cv::Mat map(kHeight, kWidth, CV_16SC2);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        map.at<cv::Vec2s>(i / kWidth, i % kWidth) = cv::Vec2s(short(sources[i] % kWidth), short(sources[i] / kWidth));
    }
    return map;
}

// The 3×4 matrix of the luma recolours: every output channel is Y plus an offset.
cv::Matx34f LumaMatrix(const float (&offsets)[3], float sign) {
    cv::Matx34f m;
    for (int row = 0; row < 3; ++row) {
        m(row, 0) = sign * 0.114f;
        m(row, 1) = sign * 0.587f;
        m(row, 2) = sign * 0.299f;
        m(row, 3) = offsets[row];
    }
    return m;
}

void BM_Primitive(benchmark::State& state, int kind) {
    cv::Mat frame = NoiseFrame(), output(frame.size(), frame.type()), work(frame.size(), frame.type());
    cv::Mat map = (kind == 1 || (kind >= 3 && kind <= 7)) ? RemapMap(kind) : cv::Mat();
    cv::Mat negative(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) negative.at<uint8_t>(v) = static_cast<uint8_t>(255 - v);
    const cv::Matx33f average(1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f, 1 / 3.f);
    const cv::Matx34f sepia = LumaMatrix({-49.7f, -11.9f, 42.5f}, 1);
    const cv::Matx34f alien = LumaMatrix({304.7f, 304.7f, 212.5f}, -1);
    const cv::Rect leftHalf(1, 0, kWidth / 2, kHeight), rightHalf(kWidth / 2, 0, kWidth / 2, kHeight);
    for (auto _ : state) {
        switch (kind) {
            case 1: cv::remap(frame, output, map, cv::Mat(), cv::INTER_NEAREST, cv::BORDER_REPLICATE); break;
            case 2: cv::flip(frame(leftHalf), output(rightHalf), 1); break;
            case 16: cv::LUT(frame, negative, output); break;
            case 17: cv::transform(frame, output, average); break;
            case 18:
                cv::transform(frame, work, alien);
                cv::blur(work, output, cv::Size(25, 25), cv::Point(-1, -1), cv::BORDER_REPLICATE);
                break;
            case 24:
                cv::transform(frame, work, alien);
                cv::GaussianBlur(work, output, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
                break;
            case 25: cv::transform(frame, output, sepia); break;
            default:
                cv::remap(frame, work, map, cv::Mat(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
                cv::GaussianBlur(work, output, cv::Size(3, 3), 0, 0, cv::BORDER_REPLICATE);
                break;
        }
        benchmark::DoNotOptimize(output.data);
        benchmark::ClobberMemory();
    }
}

// Each kind's case right beside its baseline, so that a change in the machine's load
// between the two weighs on both alike. Both may use OpenCV's worker threads: compare the
// wall-clock Time column.
const bool kRegistered = [] {
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 24, 25}) {
        const std::string number = std::to_string(kind);
        benchmark::RegisterBenchmark(("BM_Glimmet/" + number).c_str(), BM_Glimmet, kind)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Primitive/" + number).c_str(), BM_Primitive, kind)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace

PZ_BENCH_MEMCPY(1280, 720);
