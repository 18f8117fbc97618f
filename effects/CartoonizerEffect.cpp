#include "effects/CartoonizerEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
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

// Blurs every row: the image turned on its side, blurred by columns, and turned back.
void BlurRows(uint8_t* image, int width, int height, const CRecursiveGaussian& blur, cv::Mat& turned) {
    const cv::Mat upright(height, width, CV_8U, image);
    cv::transpose(upright, turned);
    BlurColumns(turned.ptr<uint8_t>(), height, width, blur);
    cv::transpose(turned, upright);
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
    std::vector<int> histogram(kBins, 0);
    int count = 0;
    for (size_t i = 0; i < detail.size(); ++i) {
        const int bin = bins[size_t(surround[i]) * 256 + detail[i]];
        if (bin < 0) continue;
        ++histogram[size_t(bin)];
        ++count;
    }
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

// The lightness of every pixel, blurred twice, compared with its surround: the outline
// value of each pixel through the outline curve, left in the lightness buffer.
void CCartoonizerEffect::Outline(const FrameView& frame, Buffers& buffers) {
    const int w = buffers.width, h = buffers.height;
    uint8_t* lightness = buffers.lightness.data();
    uint8_t* mask = buffers.mask.data();
    InParallel(h, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            const uint8_t* p = frame.row(row);
            uint8_t* out = lightness + ptrdiff_t(row) * w;
            for (int x = 0; x < w; ++x, p += 3) {
                const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
                out[x] = uint8_t((high + low + 1) / 2);
            }
        }
    });
    // Columns: the surround blur reads the lightness before the detail blur replaces it.
    std::copy(buffers.lightness.begin(), buffers.lightness.end(), buffers.mask.begin());
    BlurColumns(mask, w, h, SurroundBlur());
    BlurColumns(lightness, w, h, DetailBlur());
    BlurRows(lightness, w, h, DetailBlur(), buffers.turned);
    BlurRows(mask, w, h, SurroundBlur(), buffers.turned);

    const double rampDown = RampDown(), rampUp = RampUp(buffers.lightness, buffers.mask);
    std::vector<uint8_t> values(256 * 256);
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d)
            values[size_t(s) * 256 + d] = OutlineCurve(OutlineValue(d, s, rampDown, rampUp));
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
    for (ptrdiff_t i = 0; i < ptrdiff_t(w) * h; ++i) y[i] = luma[y[i]];
    ConvertYUV420ToBGR(y, frame.data(), w, h, w, w / 2, frame.stride());
    ConvertOddEdgeToBGR(y, frame.data(), w, h, w, w / 2, frame.stride());
    const uint8_t* outline = buffers.lightness.data();
    InParallel(h, [&](int first, int end) {
        for (int row = first; row < end; ++row) {
            uint8_t* p = frame.row(row);
            const uint8_t* o = outline + ptrdiff_t(row) * w;
            for (int x = 0; x < w; ++x, p += 3)
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * o[x] / 255);
        }
    });
}

int CCartoonizerEffect::ProcessFrame(const FrameView& frame) {
    auto buffers = buffers_.lock();
    if (buffers->lightness.empty() || frame.empty() || frame.width() != buffers->width ||
        frame.height() != buffers->height)
        return 1;
    const int w = buffers->width, h = buffers->height;
    ConvertBGRToYUV420(frame.data(), buffers->yuv.data(), w, h, frame.stride(), w, w / 2);
    ConvertOddEdgeToY(frame.data(), buffers->yuv.data(), w, h, frame.stride(), w);
    Outline(frame, *buffers);
    Colour(frame, *buffers);
    return 1;
}
