#include "effects/CartoonizerEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include "effects/EffectData.h"
#include "effects/RecursiveGaussian.h"
#include "effects/Yuv420.h"

namespace {

constexpr double kMaskRadius = 8.0;
constexpr double kSharpness = 1.0;
constexpr double kThreshold = 0.75;
constexpr double kBlackFraction = 0.0;
constexpr double kWhiteFraction = 0.8;
constexpr int kBins = 2000;
constexpr int L = CRecursiveGaussian::kLanes;

// Runs body(first, end) over parts of 0 .. count on OpenCV's threads.
template <typename Body>
void InParallel(int count, const Body& body) {
    cv::parallel_for_(cv::Range(0, count), [&](const cv::Range& range) { body(range.start, range.end); });
}

const CRecursiveGaussian& DetailBlur() {
    static const CRecursiveGaussian blur = [] {
        double radius = std::max(1.0, 10.0 * (1.0 - kSharpness));
        radius = std::fabs(radius) + 1.0;
        return CRecursiveGaussian(CRecursiveGaussian::SigmaForRadius(radius));
    }();
    return blur;
}

const CRecursiveGaussian& SurroundBlur() {
    static const CRecursiveGaussian blur(CRecursiveGaussian::SigmaForRadius(std::fabs(kMaskRadius) + 1.0));
    return blur;
}

// Blurs every column of a width × height image of bytes in place, kLanes neighbouring
// columns at a time (a last group short of columns repeats its last one).
void BlurColumns(uint8_t* image, int width, int height, const CRecursiveGaussian& blur) {
    const int groups = (width + L - 1) / L;
    InParallel(groups, [&](int first, int end) {
        std::vector<double> input(size_t(height) * L), scratch(size_t(height) * L * 2);
        std::vector<uint8_t> output(size_t(height) * L);
        for (int group = first; group < end; ++group) {
            const int x0 = group * L, used = std::min(L, width - x0);
            for (int k = 0; k < height; ++k) {
                const uint8_t* row = image + ptrdiff_t(k) * width + x0;
                double* lanes = input.data() + size_t(k) * L;
                if (used == L) {
                    for (int i = 0; i < L; ++i) lanes[i] = row[i];
                } else {
                    for (int i = 0; i < L; ++i) lanes[i] = row[std::min(i, used - 1)];
                }
            }
            blur.FilterLanes(input.data(), output.data(), height, scratch.data());
            for (int k = 0; k < height; ++k) {
                uint8_t* row = image + ptrdiff_t(k) * width + x0;
                const uint8_t* lanes = output.data() + size_t(k) * L;
                for (int i = 0; i < used; ++i) row[i] = lanes[i];
            }
        }
    });
}

// Turns an image on its side, in bands of rows on OpenCV's threads.
void Transpose(const cv::Mat& source, cv::Mat& destination) {
    InParallel(source.rows, [&](int first, int end) {
        cv::Mat band = destination.colRange(first, end);
        cv::transpose(source.rowRange(first, end), band);
    });
}

// Blurs every row: the image turned on its side, blurred by columns, and turned back.
void BlurRows(uint8_t* image, int width, int height, const CRecursiveGaussian& blur, cv::Mat& turned) {
    cv::Mat upright(height, width, CV_8U, image);
    turned.create(width, height, CV_8U);
    Transpose(upright, turned);
    BlurColumns(turned.ptr<uint8_t>(), height, width, blur);
    Transpose(turned, upright);
}

// One row of the analysis: Y, the blue and red differences of each pixel (summed by blocks
// afterwards) and the lightness nearest((max + min) / 2).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void LumaRow(const uint8_t* __restrict blue, const uint8_t* __restrict green, const uint8_t* __restrict red,
             uint8_t* __restrict luma, uint8_t* __restrict lightness, int16_t* __restrict u, int16_t* __restrict v,
             int width) {
    for (int x = 0; x < width; ++x) {
        const int b = blue[x], g = green[x], r = red[x];
        luma[x] = uint8_t(LumaOf(b, g, r));
        u[x] = int16_t(BlueDifferenceOf(b, g, r));
        v[x] = int16_t(RedDifferenceOf(b, g, r));
        const int high = std::max(b, std::max(g, r)), low = std::min(b, std::min(g, r));
        lightness[x] = uint8_t((high + low + 1) / 2);
    }
}

// One row of the colour picture: each pixel from its Y, U and V as the YUV converter writes
// it, times its outline value / 255, as blue, green and red planes.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void ColourRow(const uint8_t* __restrict luma, const uint8_t* __restrict u, const uint8_t* __restrict v,
               const uint8_t* __restrict outline, uint8_t* __restrict blue, uint8_t* __restrict green,
               uint8_t* __restrict red, int width) {
    for (int x = 0; x < width; ++x) {
        uint8_t bgr[3];
        YuvToBgr(luma[x], u[x], v[x], bgr);
        const uint16_t o = outline[x];
        blue[x] = uint8_t(uint16_t(bgr[0] * o) / 255);
        green[x] = uint8_t(uint16_t(bgr[1] * o) / 255);
        red[x] = uint8_t(uint16_t(bgr[2] * o) / 255);
    }
}

// The bin of the ratio D / S for the bright side's histogram (threshold ≤ ratio < 2), or −1.
const std::vector<int16_t>& BrightBins() {
    static const std::vector<int16_t> bins = [] {
        std::vector<int16_t> table(256 * 256, -1);
        for (int s = 1; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                const double ratio = double(d) / double(s);
                if (ratio >= kThreshold && ratio < 2.0) table[size_t(s) * 256 + d] = int16_t(int(ratio * 1000));
            }
        }
        return table;
    }();
    return bins;
}

// The ramp from a histogram: the first bin whose running share exceeds `fraction`.
double Ramp(const std::vector<int>& histogram, int count, double fraction, bool below) {
    if (fraction == 0.0 || count == 0) return below ? 1.0 : 0.0;
    int sum = 0;
    for (int i = 0; i < kBins; ++i) {
        sum += histogram[size_t(i)];
        if (double(sum) / double(count) > fraction) return below ? kThreshold - double(i) / 1000.0 : double(i) / 1000.0 - kThreshold;
    }
    return below ? 0.0 : 1.0;
}

double RampUp(const std::vector<uint8_t>& detail, const std::vector<uint8_t>& surround) {
    const std::vector<int16_t>& bins = BrightBins();
    constexpr int kPart = 1 << 16;  // pixels a part counts alone
    std::vector<int> histogram(kBins, 0);
    int count = 0;
    std::mutex merge;
    InParallel(int((detail.size() + kPart - 1) / kPart), [&](int first, int end) {
        std::vector<int> part(kBins, 0);
        int counted = 0;
        for (size_t i = size_t(first) * kPart; i < std::min(detail.size(), size_t(end) * kPart); ++i) {
            const int bin = bins[size_t(surround[i]) * 256 + detail[i]];
            if (bin < 0) continue;
            ++part[size_t(bin)];
            ++counted;
        }
        std::lock_guard<std::mutex> lock(merge);
        for (int i = 0; i < kBins; ++i) histogram[size_t(i)] += part[size_t(i)];
        count += counted;
    });
    return Ramp(histogram, count, 1.0 - kWhiteFraction, false);
}

// The ramp of the dark side needs a histogram only when some edge pixels are forced black.
double RampDown() { return kBlackFraction == 0.0 ? 1.0 : 0.0; }

uint8_t OutlineValue(int d, int s, double rampDown, double rampUp) {
    if (s <= 2) return 0;
    const double ratio = double(d) / double(s);
    double value;
    if (ratio < kThreshold) {
        const double multiplier = rampDown == 0.0 ? 0.0 : (rampDown - std::min(rampDown, kThreshold - ratio)) / rampDown;
        value = d * multiplier;
    } else {
        const double multiplier = rampUp == 0.0 ? 1.0 : std::min(rampUp, ratio - kThreshold) / rampUp;
        value = 255 - (1.0 - multiplier) * (255 - d);
    }
    return uint8_t(std::clamp(value, 0.0, 255.0));
}

std::array<uint8_t, 256> TableOf(uint8_t (*curve)(int)) {
    std::array<uint8_t, 256> table{};
    for (int x = 0; x < 256; ++x) table[size_t(x)] = curve(x);
    return table;
}

}  // namespace

CCartoonizerEffect::CCartoonizerEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                       std::string creator, int64_t creationTime)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           DefaultEffectDataFolder() + "effect_data/color/cartoonizer.png") {}

CCartoonizerEffect::~CCartoonizerEffect() = default;

uint8_t CCartoonizerEffect::LumaCurve(int x) {
    if (x <= 25) return 0;
    if (x >= 225) return 255;
    return uint8_t(int(255.0 * std::pow((x - 25) / 200.0, 1.0 / 2.25) + 0.5));
}

uint8_t CCartoonizerEffect::OutlineCurve(int x) {
    if (x <= 215) return 0;
    if (x >= 235) return 255;
    return uint8_t(int((x - 215) * 12.75 + 0.5));
}

void CCartoonizerEffect::Allocate(Buffers& buffers, int width, int height) {
    const size_t pixels = size_t(width) * size_t(height);
    buffers.width = width;
    buffers.height = height;
    buffers.lightness.assign(pixels, 0);
    buffers.mask.assign(pixels, 0);
    buffers.yuv.assign(Yuv420BufferSize(width, height), 0);
}

int CCartoonizerEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return 1;
    auto buffers = buffers_.lock();
    *buffers = Buffers{};
    Allocate(*buffers, width, height);
    return 1;
}

int CCartoonizerEffect::Stop() {
    *buffers_.lock() = Buffers{};
    return 1;
}

// The frame's YUV 4:2:0 picture, with the Y of an odd last row and column, as the converters
// give it, and the lightness of every pixel, from the frame split into its three planes.
void CCartoonizerEffect::Analyse(const FrameView& frame, Buffers& buffers) {
    const int w = buffers.width, h = buffers.height;
    for (cv::Mat& plane : buffers.planes) plane.create(h, w, CV_8U);
    const cv::Mat picture = frame.mat();
    InParallel(h, [&](int first, int end) {
        cv::Mat bands[3] = {buffers.planes[0].rowRange(first, end), buffers.planes[1].rowRange(first, end),
                            buffers.planes[2].rowRange(first, end)};
        cv::split(picture.rowRange(first, end), bands);
    });
    uint8_t* y = buffers.yuv.data();
    uint8_t* uPlane = y + ptrdiff_t(h) * w;
    uint8_t* vPlane = uPlane + ptrdiff_t(h) * (w / 2) / 2;
    InParallel((h + 1) / 2, [&](int first, int end) {
        std::vector<int16_t> u(size_t(w) * 2), v(size_t(w) * 2);
        for (int pair = first; pair < end; ++pair) {
            const int rows = std::min(2, h - pair * 2);
            for (int k = 0; k < rows; ++k) {
                const int row = pair * 2 + k;
                LumaRow(buffers.planes[0].ptr<uint8_t>(row), buffers.planes[1].ptr<uint8_t>(row),
                        buffers.planes[2].ptr<uint8_t>(row), y + ptrdiff_t(row) * w,
                        buffers.lightness.data() + ptrdiff_t(row) * w, u.data() + size_t(k) * size_t(w),
                        v.data() + size_t(k) * size_t(w), w);
            }
            if (rows < 2) continue;
            const int16_t* u0 = u.data();
            const int16_t* u1 = u0 + w;
            const int16_t* v0 = v.data();
            const int16_t* v1 = v0 + w;
            uint8_t* uOut = uPlane + ptrdiff_t(pair) * (w / 2);
            uint8_t* vOut = vPlane + ptrdiff_t(pair) * (w / 2);
            for (int j = 0; j < w / 2; ++j) {
                uOut[j] = uint8_t((u0[2 * j] + u0[2 * j + 1] + u1[2 * j] + u1[2 * j + 1]) / 4);
                vOut[j] = uint8_t((v0[2 * j] + v0[2 * j + 1] + v1[2 * j] + v1[2 * j + 1]) / 4);
            }
        }
    });
}

// The lightness of every pixel, blurred twice, compared with its surround: the outline
// value of each pixel through the outline curve, left in the lightness buffer.
void CCartoonizerEffect::Outline(Buffers& buffers) {
    const int w = buffers.width, h = buffers.height;
    uint8_t* lightness = buffers.lightness.data();
    uint8_t* mask = buffers.mask.data();
    // Columns: the surround blur reads the lightness before the detail blur replaces it.
    InParallel(h, [&](int first, int end) {
        std::copy(lightness + ptrdiff_t(first) * w, lightness + ptrdiff_t(end) * w, mask + ptrdiff_t(first) * w);
    });
    BlurColumns(mask, w, h, SurroundBlur());
    BlurColumns(lightness, w, h, DetailBlur());
    BlurRows(lightness, w, h, DetailBlur(), buffers.turned);
    BlurRows(mask, w, h, SurroundBlur(), buffers.turned);

    const double rampDown = RampDown(), rampUp = RampUp(buffers.lightness, buffers.mask);
    std::vector<uint8_t> values(256 * 256);
    InParallel(256, [&](int first, int end) {
        for (int s = first; s < end; ++s)
            for (int d = 0; d < 256; ++d) values[size_t(s) * 256 + d] = OutlineCurve(OutlineValue(d, s, rampDown, rampUp));
    });
    InParallel(h, [&](int first, int end) {
        for (ptrdiff_t i = ptrdiff_t(first) * w; i < ptrdiff_t(end) * w; ++i)
            lightness[i] = values[size_t(mask[i]) * 256 + lightness[i]];
    });
}

// The posterised colours, darkened by the outline values.
void CCartoonizerEffect::Colour(const FrameView& frame, Buffers& buffers) {
    const int w = buffers.width, h = buffers.height;
    static const std::array<uint8_t, 256> luma = TableOf(LumaCurve);
    uint8_t* y = buffers.yuv.data();
    InParallel(h, [&](int first, int end) {
        for (ptrdiff_t i = ptrdiff_t(first) * w; i < ptrdiff_t(end) * w; ++i) y[i] = luma[y[i]];
    });
    // The conversion back, each pixel darkened by its outline value, into three planes that
    // are then interleaved into the frame. An odd last row or column takes the chroma of the
    // block before it (neutral without blocks).
    const uint8_t* outline = buffers.lightness.data();
    const int blockRows = h / 2, blockColumns = w / 2;
    const uint8_t* uPlane = y + ptrdiff_t(h) * w;
    const uint8_t* vPlane = uPlane + ptrdiff_t(h) * (w / 2) / 2;
    for (cv::Mat& plane : buffers.planes) plane.create(h, w, CV_8U);
    InParallel(h, [&](int first, int end) {
        std::vector<uint8_t> u(size_t(w), 128), v(size_t(w), 128);
        for (int row = first; row < end; ++row) {
            if (blockRows > 0 && blockColumns > 0) {
                const ptrdiff_t chromaRow = ptrdiff_t(std::min(row / 2, blockRows - 1)) * (w / 2);
                for (int x = 0; x < w; ++x) {
                    const ptrdiff_t chroma = chromaRow + std::min(x / 2, blockColumns - 1);
                    u[size_t(x)] = uPlane[chroma];
                    v[size_t(x)] = vPlane[chroma];
                }
            }
            ColourRow(y + ptrdiff_t(row) * w, u.data(), v.data(), outline + ptrdiff_t(row) * w,
                      buffers.planes[0].ptr<uint8_t>(row), buffers.planes[1].ptr<uint8_t>(row),
                      buffers.planes[2].ptr<uint8_t>(row), w);
        }
    });
    InParallel(h, [&](int first, int end) {
        const cv::Mat bands[3] = {buffers.planes[0].rowRange(first, end), buffers.planes[1].rowRange(first, end),
                                  buffers.planes[2].rowRange(first, end)};
        cv::Mat picture = frame.mat().rowRange(first, end);
        cv::merge(bands, 3, picture);
    });
}

int CCartoonizerEffect::ProcessFrame(const FrameView& frame) {
    auto buffers = buffers_.lock();
    if (buffers->lightness.empty() || frame.empty() || frame.width() != buffers->width ||
        frame.height() != buffers->height)
        return 1;
    Analyse(frame, *buffers);
    Outline(*buffers);
    Colour(frame, *buffers);
    return 1;
}
