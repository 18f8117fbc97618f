#include "tests/effects/masks3d/FacePicture.h"

#include <QImage>

#include <cstring>

#include <opencv2/imgproc.hpp>

std::string FacePicturePath() { return PELZORA_FACE_PICTURE; }

cv::Mat PhotographPart(const cv::Rect& part, int width, int height) {
    QImage image(QString::fromStdString(FacePicturePath()));
    if (image.isNull()) return {};
    image = image.convertToFormat(QImage::Format_RGB888);
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
    if (rgb.cols < part.x + part.width || rgb.rows < part.y + part.height) return {};
    cv::Mat bgr, scaled;
    cv::cvtColor(rgb(part), bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR_EXACT);
    return scaled;
}

cv::Mat FacePicture(int width, int height) { return PhotographPart({48, 0, 352, 288}, width, height); }

cv::Mat FourToThreeFacePicture(int width, int height) { return PhotographPart({16, 0, 480, 360}, width, height); }

Frame FaceFrame(int width, int height) {
    const cv::Mat picture = FacePicture(width, height);
    if (picture.empty()) return {};
    Frame frame(width, height);
    cv::Mat target = frame.mat();
    cv::flip(picture, target, 0);
    return frame;
}

cv::Mat Shifted(const cv::Mat& picture, float dx) {
    const cv::Matx23f move(1, 0, dx, 0, 1, 0);
    cv::Mat moved;
    cv::warpAffine(picture, moved, move, picture.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return moved;
}
