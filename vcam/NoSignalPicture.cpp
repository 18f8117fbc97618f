#include "vcam/NoSignalPicture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

Frame MakeNoSignalPicture(int width, int height) {
    Frame frame(width, height);
    if (frame.empty()) return frame;
    // Drawn top-down, then flipped into the frame's bottom-up rows.
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    const std::string text = "Pelzora is not running";
    const double scale = std::max(0.3, width / 1280.0 * 1.2);
    const int thickness = std::max(1, static_cast<int>(scale * 2));
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    cv::Point origin((width - size.width) / 2, (height + size.height) / 2);
    cv::putText(picture, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(200, 200, 200), thickness,
                cv::LINE_AA);
    cv::Mat target = frame.mat();
    cv::flip(picture, target, 0);
    return frame;
}
