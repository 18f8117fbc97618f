#include "effects/LinesEffect.h"

#include <cstdlib>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "effects/EffectData.h"

namespace {

constexpr int kGradientThreshold = 60;

struct Ink {
    uint8_t blue, green, red;  // channel switches
    bool invert;
};

Ink InkOf(int kind) {
    const bool blue = kind == 1 || kind == 2 || kind == 5 || kind == 6;
    const bool green = kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7;
    const bool red = kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 8;
    return {uint8_t(blue ? 255 : 0), uint8_t(green ? 255 : 0), uint8_t(red ? 255 : 0), kind == 1 || kind == 5};
}

// Writes the edge values into the frame in the ink's colour: grey to colour, or the value in
// the inked channels and 0 in the others.
void Paint(const FrameView& frame, const Ink& ink, const cv::Mat& values, cv::Mat& zeros) {
    cv::Mat picture = frame.mat();
    if (ink.blue && ink.green && ink.red) {
        cv::cvtColor(values, picture, cv::COLOR_GRAY2BGR);
        return;
    }
    if (zeros.size() != values.size()) zeros = cv::Mat::zeros(values.size(), CV_8U);
    const cv::Mat channels[] = {ink.blue ? values : zeros, ink.green ? values : zeros, ink.red ? values : zeros};
    cv::merge(channels, 3, picture);
}

// The edge values of one row of derivatives, inverted when `flip` is 255. 4s / 5 is taken as
// (4s × 52429) >> 18, exact for every 4s below 2^16.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void GradientRow(const int16_t* __restrict dx, const int16_t* __restrict dy, uint8_t* __restrict value, int width,
                 uint8_t flip) {
    for (int x = 0; x < width; ++x) {
        const uint16_t a = uint16_t(dx[x] < 0 ? -dx[x] : dx[x]), b = uint16_t(dy[x] < 0 ? -dy[x] : dy[x]);
        const uint16_t four = uint16_t(4 * (a + b));
        const uint16_t m = uint16_t((uint32_t(four) * 52429u) >> 18);
        value[x] = uint8_t((uint8_t(m) >= kGradientThreshold ? 255 : 0) ^ flip);
    }
}

}  // namespace

CLinesEffect::CLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                           int64_t creationTime, int kind)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           ThumbnailFileName(kind).empty()
                               ? std::string()
                               : DefaultEffectDataFolder() + "effect_data/lines/" + ThumbnailFileName(kind)),
      kind_(kind) {}

CLinesEffect::~CLinesEffect() = default;

std::string CLinesEffect::ThumbnailFileName(int kind) {
    static const char* const kFiles[] = {"thumb_black_gradient.png", "thumb_white_gradient.png",
                                         "thumb_green_gradient.png", "thumb_red_gradient.png",
                                         "thumb_black_stroke.png",   "thumb_white_stroke.png",
                                         "thumb_green_stroke.png",   "thumb_red_stroke.png"};
    return kind >= 1 && kind <= 8 ? kFiles[kind - 1] : "";
}

// 0.8 × s, truncated, is 4s / 5 for every sum a 3 × 3 Sobel of bytes can give (the test
// checks them all), which keeps the loop in integers.
uint8_t CLinesEffect::GradientEdge(int horizontal, int vertical) {
    const int m = 4 * (std::abs(horizontal) + std::abs(vertical)) / 5;
    return (m & 0xFF) >= kGradientThreshold ? 255 : 0;
}

int CLinesEffect::Start() { return 1; }

int CLinesEffect::Stop() {
    *images_.lock() = Images{};
    return 1;
}

int CLinesEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth == 0 && newHeight == 0) return 1;
    if (newWidth <= 0 || newHeight <= 0) return 0;
    auto images = images_.lock();
    images->horizontal.create(newHeight, newWidth, CV_16S);
    images->vertical.create(newHeight, newWidth, CV_16S);
    images->grey.create(newHeight, newWidth, CV_8U);
    images->edges.create(newHeight, newWidth, CV_8U);
    return 1;
}

int CLinesEffect::ProcessFrame(const FrameView& frame) {
    auto images = images_.lock();
    if (images->grey.empty() || frame.empty() || frame.width() != images->grey.cols ||
        frame.height() != images->grey.rows)
        return 1;
    // The frame's bytes go in as R, G, B: the first byte is weighted as red.
    cv::cvtColor(frame.mat(), images->grey, cv::COLOR_RGB2GRAY);
    const Ink ink = InkOf(kind_);
    if (kind_ >= kBlackGradient && kind_ <= kRedGradient) {
        cv::Sobel(images->grey, images->horizontal, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(images->grey, images->vertical, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        const uint8_t flip = ink.invert ? 255 : 0;
        for (int row = 0; row < frame.height(); ++row)
            GradientRow(images->horizontal.ptr<int16_t>(row), images->vertical.ptr<int16_t>(row),
                        images->edges.ptr<uint8_t>(row), frame.width(), flip);
    } else {
        cv::Canny(images->grey, images->edges, 50, 250, 3);
        if (ink.invert) cv::bitwise_not(images->edges, images->edges);
    }
    Paint(frame, ink, images->edges, images->zeros);
    return 1;
}
