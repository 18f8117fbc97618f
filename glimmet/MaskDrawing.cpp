#include "glimmet/MaskDrawing.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "glimmet/Stripes.h"

namespace glimmet {

float EyeLineAngle(int x1, int y1, int x2, int y2) {
    if (y1 == y2) return 0;
    return std::atan2(static_cast<float>(y2 - y1), static_cast<float>(std::abs(x2 - x1)));
}

void ObscureRegion(cv::Mat& image, int mode, int block, int x, int y, int width, int height) {
    if (image.empty() || x < 0 || y < 0 || block < 4) return;
    if (mode == 1) {
        block &= ~3;
        y &= ~3;
        width -= width % block;
        height -= height % block;
    } else if (block % 2 == 0) {
        ++block;
    }
    if (width <= 0 || height <= 0) return;
    if (x + width > image.cols || y + height > image.rows) return;
    cv::Mat region = image(cv::Rect(x, y, width, height));
    cv::Mat copy = region.clone();
    if (mode == 1) {
        PixelateBlocks(copy, block);
    } else {
        cv::blur(copy, copy, cv::Size(block, block), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    }
    copy.copyTo(region);
}

void PixelateBlocks(cv::Mat& region, int block) {
    const int area = block * block;
    for (int top = 0; top + block <= region.rows; top += block) {
        for (int left = 0; left + block <= region.cols; left += block) {
            int sums[3] = {0, 0, 0};
            for (int y = top; y < top + block; ++y) {
                const uint8_t* pixel = region.ptr<uint8_t>(y) + left * 3;
                for (int i = 0; i < block * 3; ++i) sums[i % 3] += pixel[i];
            }
            const uint8_t mean[3] = {uint8_t(sums[0] / area), uint8_t(sums[1] / area), uint8_t(sums[2] / area)};
            for (int y = top; y < top + block; ++y) {
                uint8_t* pixel = region.ptr<uint8_t>(y) + left * 3;
                for (int i = 0; i < block * 3; ++i) pixel[i] = mean[i % 3];
            }
        }
    }
}

MaskPicture ResizeMaskImage(const MaskPicture& mask, int width, int height) {
    const cv::Mat source(mask.height, mask.width, CV_8UC4, const_cast<uint8_t*>(mask.pixels.data()));
    MaskPicture resized{std::vector<uint8_t>(static_cast<size_t>(width) * height * 4), width, height};
    cv::Mat target(height, width, CV_8UC4, resized.pixels.data());
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_AREA);
    return resized;
}

MaskPicture RotateMaskImage(const MaskPicture& mask, float angle) {
    const float diagonal = std::sqrt(2.0f * static_cast<float>(mask.width) * static_cast<float>(mask.width));
    int side = static_cast<int>(std::sin(static_cast<float>(CV_PI / 4) + std::fabs(angle)) * diagonal);
    side = std::max({side, mask.width, mask.height});
    cv::Mat square(side, side, CV_8UC4, cv::Scalar::all(0));
    const cv::Mat source(mask.height, mask.width, CV_8UC4, const_cast<uint8_t*>(mask.pixels.data()));
    source.copyTo(square(cv::Rect((side - mask.width) / 2, (side - mask.height) / 2, mask.width, mask.height)));

    MaskPicture rotated{std::vector<uint8_t>(static_cast<size_t>(side) * side * 4), side, side};
    cv::Mat target(side, side, CV_8UC4, rotated.pixels.data());
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(side / 2, side / 2), angle * 180 / CV_PI, 1);
    cv::warpAffine(square, target, turn, target.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return rotated;
}

void DrawMaskImage(const MaskPicture& mask, cv::Mat& image, int x, int y, int width, int height, float angle) {
    if (mask.pixels.empty() || mask.width <= 0 || mask.height <= 0 || image.empty()) return;
    MaskPicture scaled;
    const MaskPicture* drawn = &mask;
    if (width != 0 && height != 0 && (width != mask.width || height != mask.height)) {
        if (width < 0 || height < 0) return;
        scaled = ResizeMaskImage(mask, width, height);
        drawn = &scaled;
    }
    MaskPicture turned;
    if (angle != 0) {
        turned = RotateMaskImage(*drawn, angle);
        x -= (turned.width - drawn->width) / 2;
        y -= (turned.height - drawn->height) / 2;
        drawn = &turned;
    }
    // Mask row r lands on image row y − 1 + r; only the rows and columns inside the image.
    const int top = y - 1;
    const int firstRow = std::max(0, -top), endRow = std::min(drawn->height, image.rows - top);
    const int firstColumn = std::max(0, -x), endColumn = std::min(drawn->width, image.cols - x);
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    const int grain = kStripePixels / std::max(1, endColumn - firstColumn) + 1;
    ForEachStripe(endRow - firstRow, grain, [&](int begin, int end) {
        for (int r = firstRow + begin; r < firstRow + end; ++r) {
            const uint8_t* source = drawn->pixels.data() + (static_cast<size_t>(r) * drawn->width + firstColumn) * 4;
            uint8_t* target = image.ptr<uint8_t>(top + r) + (x + firstColumn) * 3;
            for (int c = firstColumn; c < endColumn; ++c, source += 4, target += 3) {
                const float a = source[3] / 255.0f;
                for (int channel = 0; channel < 3; ++channel) {
                    target[channel] = static_cast<uint8_t>(source[channel] * a + target[channel] * (1 - a));
                }
            }
        }
    });
}

}  // namespace glimmet
