#include "glimmet/BackgroundBlend.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "glimmet/Stripes.h"

namespace glimmet {
namespace {

constexpr int kMinChainSteps = 190;
constexpr double kMinOutlineLength = 200;

// For each mask value (read as a signed byte): the weights of the camera and the background,
// and the snake's opacity over the result. Weights of exactly 1 and 0 reproduce a pixel
// exactly, so one formula serves every value.
struct BlendTable {
    enum Kind : uint8_t { kCamera, kBackground, kMixed };
    Kind kind[256];
    float camera[256], background[256];
    float snakeAlpha[256], snakeRest[256];

    explicit BlendTable(bool snake) {
        for (int value = 0; value < 256; ++value) {
            const int m = static_cast<int8_t>(value);
            float c = 0;
            if (m <= 0 || (snake && m < 10)) {
                kind[value] = kCamera;
                c = 1;
            } else if (m >= 10) {
                kind[value] = kBackground;
            } else {
                kind[value] = kMixed;
                c = std::cos(static_cast<float>(CV_PI) * m / 18);
            }
            camera[value] = c;
            background[value] = 1 - c;
            const bool band = snake && m > 0 && m < 31;
            const int alpha = band ? static_cast<int>(255 * std::sin(static_cast<float>(CV_PI) * m / 30)) : 0;
            snakeAlpha[value] = alpha / 255.0f;
            snakeRest[value] = 1 - snakeAlpha[value];
            if (alpha != 0 && kind[value] != kMixed) kind[value] = kMixed;
        }
    }
};

const BlendTable& Table(bool snake) {
    static const BlendTable plain(false), withSnake(true);
    return snake ? withSnake : plain;
}

}  // namespace

void DrawOutlines(cv::Mat& accumulated, cv::Mat& mask) {
    std::vector<std::vector<cv::Point>> outlines;
    cv::findContours(accumulated, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    mask.setTo(255);
    for (size_t i = 0; i < outlines.size(); ++i) {
        const std::vector<cv::Point>& outline = outlines[i];
        if (static_cast<int>(outline.size()) < kMinChainSteps) continue;
        if (cv::arcLength(outline, true) <= kMinOutlineLength) continue;
        cv::drawContours(mask, outlines, static_cast<int>(i), cv::Scalar(0), 3, cv::LINE_8);
    }
}

void BlendBackground(const cv::Mat& camera, const cv::Mat& background, const cv::Mat& softMask, bool snake,
                     uint32_t snakeColor, uint8_t* frame, bool flipRows) {
    const BlendTable& table = Table(snake);
    const int width = camera.cols, height = camera.rows;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    const float colour[3] = {float((snakeColor >> 16) & 0xFF), float((snakeColor >> 8) & 0xFF),
                             float(snakeColor & 0xFF)};
    ForEachStripe(height, kStripePixels / width + 1, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const uint8_t* f = camera.ptr<uint8_t>(y);
            const uint8_t* b = background.ptr<uint8_t>(y);
            const uint8_t* m = softMask.ptr<uint8_t>(y);
            uint8_t* out = frame + rowBytes * (flipRows ? height - 1 - y : y);
            for (int x = 0; x < width; ++x, f += 3, b += 3, out += 3) {
                const uint8_t value = m[x];
                switch (table.kind[value]) {
                    case BlendTable::kCamera: std::memcpy(out, f, 3); break;
                    case BlendTable::kBackground: std::memcpy(out, b, 3); break;
                    case BlendTable::kMixed:
                        for (int channel = 0; channel < 3; ++channel) {
                            const auto blended = static_cast<uint8_t>(f[channel] * table.camera[value] +
                                                                      b[channel] * table.background[value]);
                            out[channel] = static_cast<uint8_t>(colour[channel] * table.snakeAlpha[value] +
                                                                blended * table.snakeRest[value]);
                        }
                        break;
                }
            }
        }
    });
}

}  // namespace glimmet
