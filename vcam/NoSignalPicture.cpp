#include "vcam/NoSignalPicture.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

Frame MakeNoSignalPicture(int width, int height) {
    Frame frame(width, height);  // black
    if (frame.empty()) return frame;
    const std::string text = "Pelzora is not running";
    const double scale = std::max(0.3, width / 1280.0 * 1.2);
    const int thickness = std::max(1, static_cast<int>(scale * 2));
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
    const int textTop = (height - size.height) / 2;  // rows counted from the top
    // Only the band of rows the text touches is drawn, top-down, then flipped into the
    // frame's bottom-up rows: the rest of the picture stays as black as it came.
    const int bandTop = std::clamp(textTop - thickness, 0, height);
    const int bandBottom = std::clamp(textTop + size.height + baseline + thickness, bandTop, height);
    if (bandBottom == bandTop) return frame;
    cv::Mat band(bandBottom - bandTop, width, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Point origin((width - size.width) / 2, (height + size.height) / 2 - bandTop);
    cv::putText(band, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(200, 200, 200), thickness,
                cv::LINE_AA);
    cv::Mat target = frame.mat().rowRange(height - bandBottom, height - bandTop);
    cv::flip(band, target, 0);
    return frame;
}
