#include "effects/LinesEffect.h"

#include <array>
#include <cstdlib>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "effects/EffectData.h"

namespace {

constexpr int kGradientThreshold = 60;
constexpr int kMaxGradientSum = 8 * 255 * 4;  // |dx| + |dy| of a 3 × 3 Sobel on bytes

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

// The edge value of every possible gradient sum |dx| + |dy|.
const std::array<uint8_t, kMaxGradientSum + 1>& GradientTable() {
    static const std::array<uint8_t, kMaxGradientSum + 1> table = [] {
        std::array<uint8_t, kMaxGradientSum + 1> values{};
        for (int sum = 0; sum <= kMaxGradientSum; ++sum) values[size_t(sum)] = CLinesEffect::GradientEdge(sum, 0);
        return values;
    }();
    return table;
}

// Writes every pixel from its edge value (0 or 255) in `values`.
void Paint(const FrameView& frame, const Ink& ink, const cv::Mat& values) {
    const uint8_t flip = ink.invert ? 255 : 0;
    for (int row = 0; row < frame.height(); ++row) {
        uint8_t* p = frame.row(row);
        const uint8_t* value = values.ptr<uint8_t>(row);
        for (int x = 0; x < frame.width(); ++x, p += 3) {
            const uint8_t v = value[x] ^ flip;
            p[0] = v & ink.blue;
            p[1] = v & ink.green;
            p[2] = v & ink.red;
        }
    }
}

}  // namespace

CLinesEffect::CLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                           int64_t creationTime, int kind)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      thumbnail_(ThumbnailFileName(kind).empty()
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

uint8_t CLinesEffect::GradientEdge(int horizontal, int vertical) {
    const int m = int(0.8 * double(std::abs(horizontal) + std::abs(vertical)));
    return (m & 0xFF) >= kGradientThreshold ? 255 : 0;
}

int CLinesEffect::HasThumbnail() { return 1; }

int CLinesEffect::DrawThumbnail(int still, int, QPainter* painter, EffectRect target, int*) {
    return thumbnail_.Draw(still, painter, target);
}

int CLinesEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CLinesEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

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
        const auto& table = GradientTable();
        for (int row = 0; row < frame.height(); ++row) {
            const int16_t* dx = images->horizontal.ptr<int16_t>(row);
            const int16_t* dy = images->vertical.ptr<int16_t>(row);
            uint8_t* value = images->edges.ptr<uint8_t>(row);
            for (int x = 0; x < frame.width(); ++x) value[x] = table[size_t(std::abs(dx[x]) + std::abs(dy[x]))];
        }
    } else {
        cv::Canny(images->grey, images->edges, 50, 250, 3);
    }
    Paint(frame, ink, images->edges);
    return 1;
}
