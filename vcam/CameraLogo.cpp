#include "vcam/CameraLogo.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "platform/SpecialFolders.h"

namespace {

// The preview's logo is its own size in a picture this wide.
constexpr double kLogoReferenceWidth = 320.0;

// libyuv's BT.601 limited-range coefficients, as the frame converter uses them.
uint8_t LumaOf(int r, int g, int b) { return uint8_t((66 * r + 129 * g + 25 * b + 0x1080) >> 8); }
uint8_t BlueDifferenceOf(int r, int g, int b) { return uint8_t((112 * b - 74 * g - 38 * r + 0x8080) >> 8); }
uint8_t RedDifferenceOf(int r, int g, int b) { return uint8_t((112 * r - 94 * g - 18 * b + 0x8080) >> 8); }

uint8_t BlendPixel(uint8_t value, int alpha, int alphaValue) {
    return uint8_t((value * (255 - alpha) + alphaValue + 127) / 255);
}

uint8_t BlendPair(uint8_t value, int pairAlpha, uint32_t alphaValue) {
    return uint8_t((value * (510 - pairAlpha) + alphaValue + 255) / 510);
}

}  // namespace

std::string CameraLogo::InstalledPath() {
    const std::filesystem::path programs(platform::ExecutableFolder());
    return (programs.parent_path() / "data" / "effect_data" / "logo" / "logo.png").string();
}

bool CameraLogo::Load() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path_.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    rgba_ = std::move(pixels);
    logoWidth_ = int(image.width);
    logoHeight_ = int(image.height);
    return logoWidth_ > 0 && logoHeight_ > 0;
}

void CameraLogo::Prepare(int width, int height) {
    blend_ = Blend{};
    blend_.frameWidth = width;
    blend_.frameHeight = height;
    const int logoWidth = int(std::lrint(width / kLogoReferenceWidth * logoWidth_));
    const int logoHeight = int(std::lrint(double(logoWidth) * logoHeight_ / logoWidth_));
    if (logoWidth <= 0 || logoHeight <= 0) return;
    cv::Mat source(logoHeight_, logoWidth_, CV_8UC4, rgba_.data());
    cv::Mat scaled;
    cv::resize(source, scaled, cv::Size(logoWidth, logoHeight), 0, 0, cv::INTER_LINEAR_EXACT);

    const int x = width - logoWidth - 1;  // as far in from the right edge as the preview's
    const int left = std::max(0, x) & ~1;
    const int right = std::min(width, (x + logoWidth + 1) & ~1);
    if (right <= left) return;
    blend_.left = left;
    blend_.pairs = (right - left) / 2;
    blend_.rows = std::min(logoHeight, height);
    const int firstLogoRow = logoHeight - blend_.rows;  // rows above the frame's top are cut
    const size_t pixels = size_t(blend_.rows) * size_t(blend_.pairs) * 2;
    blend_.alpha.assign(pixels, 0);
    blend_.alphaY.assign(pixels, 0);
    blend_.pairAlpha.assign(pixels / 2, 0);
    blend_.alphaU.assign(pixels / 2, 0);
    blend_.alphaV.assign(pixels / 2, 0);
    for (int row = 0; row < blend_.rows; ++row) {
        const uint8_t* logoRow = scaled.ptr<uint8_t>(firstLogoRow + row);
        for (int pair = 0; pair < blend_.pairs; ++pair) {
            const size_t at = size_t(row) * size_t(blend_.pairs) + size_t(pair);
            for (int half = 0; half < 2; ++half) {
                const int column = left + pair * 2 + half - x;
                if (column < 0 || column >= logoWidth) continue;
                const uint8_t* p = logoRow + column * 4;
                const int a = p[3];
                blend_.alpha[at * 2 + half] = uint16_t(a);
                blend_.alphaY[at * 2 + half] = uint16_t(a * LumaOf(p[0], p[1], p[2]));
                blend_.pairAlpha[at] = uint16_t(blend_.pairAlpha[at] + a);
                blend_.alphaU[at] += uint32_t(a * BlueDifferenceOf(p[0], p[1], p[2]));
                blend_.alphaV[at] += uint32_t(a * RedDifferenceOf(p[0], p[1], p[2]));
            }
        }
    }
}

void CameraLogo::Draw(uint8_t* frame, int width, int height, FrameConverter::Layout layout) {
    if (!tried_) {
        tried_ = true;
        if (!Load()) rgba_.clear();
    }
    if (rgba_.empty() || width <= 0 || height <= 0 || width % 2 != 0) return;
    if (blend_.frameWidth != width || blend_.frameHeight != height) Prepare(width, height);
    const bool packed = layout == FrameConverter::Layout::kYuyv;
    const size_t lumaSize = size_t(width) * size_t(height);
    const size_t chromaSize = lumaSize / 2;
    for (int row = 0; row < blend_.rows; ++row) {
        const size_t frameRow = size_t(height - blend_.rows + row);
        for (int pair = 0; pair < blend_.pairs; ++pair) {
            const size_t at = size_t(row) * size_t(blend_.pairs) + size_t(pair);
            const int pairAlpha = blend_.pairAlpha[at];
            if (pairAlpha == 0) continue;
            const size_t column = size_t(blend_.left / 2 + pair);  // in pairs
            uint8_t *y0, *y1, *u, *v;
            if (packed) {
                uint8_t* p = frame + frameRow * size_t(width) * 2 + column * 4;
                y0 = p, u = p + 1, y1 = p + 2, v = p + 3;
            } else {
                y0 = frame + frameRow * size_t(width) + column * 2, y1 = y0 + 1;
                u = frame + lumaSize + frameRow * size_t(width / 2) + column;
                v = u + chromaSize;
            }
            *y0 = BlendPixel(*y0, blend_.alpha[at * 2], blend_.alphaY[at * 2]);
            *y1 = BlendPixel(*y1, blend_.alpha[at * 2 + 1], blend_.alphaY[at * 2 + 1]);
            *u = BlendPair(*u, pairAlpha, blend_.alphaU[at]);
            *v = BlendPair(*v, pairAlpha, blend_.alphaV[at]);
        }
    }
}
