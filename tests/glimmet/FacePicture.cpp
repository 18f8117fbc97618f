#include "tests/glimmet/FacePicture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace facepicture {
namespace {

// The face lies round this column of the 512 × 512 photograph, in its top 240 rows, both eyes
// open and level.
constexpr int kFaceCentreX = 230, kCropHeight = 240;
// The face detector's box round the face: 96 × 96 from (176, 66).
constexpr double kFaceBoxCentreX = 224, kFaceBoxCentreY = 114, kFaceBoxSide = 96;

}  // namespace

const cv::Mat& Photograph() {
    static const cv::Mat photograph = [] {
        cv::Mat read = cv::imread(PELZORA_FACE_PICTURE, cv::IMREAD_COLOR);
        if (read.empty())
            throw std::runtime_error(std::string("the face picture is missing: ") + PELZORA_FACE_PICTURE +
                                     " (run scripts/fetch-test-data.sh)");
        return read;
    }();
    return photograph;
}

cv::Mat FaceCrop(int width, int height, int shiftX) {
    const int cropWidth = std::min(Photograph().cols - 16, cvRound(double(kCropHeight) * width / height));
    const int left = std::clamp(kFaceCentreX - cropWidth / 2, 8, Photograph().cols - 8 - cropWidth);
    const cv::Mat crop = Photograph()(cv::Rect(left - shiftX, 0, cropWidth, kCropHeight));
    cv::Mat scaled;
    cv::resize(crop, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return scaled;
}

cv::Mat FaceFilling(int width, int height, double share) {
    const double scale = share * height / kFaceBoxSide;
    cv::Mat scaled;
    cv::resize(Photograph(), scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    const cv::Point from(cvRound(kFaceBoxCentreX * scale - width / 2.0),
                         cvRound(kFaceBoxCentreY * scale - 0.6 * height));
    const cv::Rect shown = cv::Rect(from, cv::Size(width, height)) & cv::Rect(0, 0, scaled.cols, scaled.rows);
    cv::Mat frame(height, width, CV_8UC3, cv::Scalar::all(128));
    scaled(shown).copyTo(frame(shown - from));
    return frame;
}

}  // namespace facepicture
