#include "tests/glimmet/FacePicture.h"

#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace facepicture {
namespace {

// The face lies in this part of the 512 × 512 photograph, both eyes open and level.
constexpr int kCropX = 70, kCropY = 0, kCropWidth = 320, kCropHeight = 240;

const cv::Mat& Photograph() {
    static const cv::Mat photograph = [] {
        cv::Mat read = cv::imread(PELZORA_FACE_PICTURE, cv::IMREAD_COLOR);
        if (read.empty())
            throw std::runtime_error(std::string("the face picture is missing: ") + PELZORA_FACE_PICTURE +
                                     " (run scripts/install-deps.sh)");
        return read;
    }();
    return photograph;
}

}  // namespace

cv::Mat FaceCrop(int width, int height, int shiftX) {
    const cv::Mat crop = Photograph()(cv::Rect(kCropX - shiftX, kCropY, kCropWidth, kCropHeight));
    cv::Mat scaled;
    cv::resize(crop, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return scaled;
}

}  // namespace facepicture
