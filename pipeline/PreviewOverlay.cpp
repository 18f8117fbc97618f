#include "pipeline/PreviewOverlay.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <opencv2/imgproc.hpp>

#include "platform/image/CxImage.h"

namespace {

constexpr const char* kLabelLine1 = "Choose source for";
constexpr const char* kLabelLine2 = "Picture in Picture.";
constexpr const char* kPausedText = "Paused";
constexpr const char* kPausedFace = "Verdana";
constexpr int kPausedHeight = 12;
constexpr int kPausedWeight = 700;

// The picture as R,G,B,A rows in its stored order (bottom-up); empty when it cannot be read.
CPreviewOverlay::RgbaPicture ToRgba(const CxImage& image) {
    CPreviewOverlay::RgbaPicture picture;
    if (!image.IsValid() || !image.Encode2RGBA(picture.pixels, false)) return {};
    picture.width = int(image.GetWidth());
    picture.height = int(image.GetHeight());
    return picture;
}

// The rows and columns of a w x h picture placed at (x, y) that fall inside the destination.
struct Overlap {
    int sourceX = 0, sourceY = 0, x = 0, y = 0, width = 0, height = 0;
};

Overlap Intersect(int x, int y, int width, int height, const FrameView& destination) {
    Overlap o;
    o.x = std::max(x, 0);
    o.y = std::max(y, 0);
    o.sourceX = o.x - x;
    o.sourceY = o.y - y;
    o.width = std::min(x + width, destination.width()) - o.x;
    o.height = std::min(y + height, destination.height()) - o.y;
    return o;
}

}  // namespace

void CPreviewOverlay::Dim(const FrameView& preview, const RectLTRB& rect) {
    const int height = preview.height();
    const int left = std::max(rect.left, 0), right = std::min(rect.right, preview.width());
    const int firstRow = std::max(height - rect.bottom, 0), endRow = std::min(height - rect.top, height);
    for (int row = firstRow; row < endRow; ++row) {
        uint8_t* p = preview.pixel(left, row);
        for (int byte = 0; byte < (right - left) * 3; ++byte) p[byte] >>= 1;
    }
}

void CPreviewOverlay::Label(const FrameView& preview, const RectLTRB& rect) {
    const double scale = rect.width() * 0.4 / 160.0;
    if (!(scale > 0.0)) return;
    int baseline = 0;
    const cv::Size size1 = cv::getTextSize(kLabelLine1, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    const cv::Size size2 = cv::getTextSize(kLabelLine2, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    const int height = preview.height();
    const int centreX = rect.left + rect.width() / 2, centreY = rect.top + rect.height() / 2;
    const cv::Point origin1(centreX - size1.width / 2, height - (centreY - size1.height / 2));
    const cv::Point origin2(centreX - size2.width / 2, height - (centreY - size2.height / 2 + 2 * size1.height));
    // The rows are bottom-up, so the glyphs are drawn upside down in memory to read upright.
    cv::Mat mat = preview.mat();
    cv::putText(mat, kLabelLine1, origin1, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), 1, cv::LINE_AA,
                true);
    cv::putText(mat, kLabelLine2, origin2, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), 1, cv::LINE_AA,
                true);
}

void CPreviewOverlay::Outline(const FrameView& preview, const RectLTRB& memoryRect) {
    cv::Mat mat = preview.mat();
    cv::rectangle(mat, cv::Point(memoryRect.left, memoryRect.top), cv::Point(memoryRect.right, memoryRect.bottom),
                  cv::Scalar(128, 255, 255), 2, cv::LINE_8);
}

void CPreviewOverlay::DrawPaused(const FrameView& preview) {
    const RgbaPicture& paused = paused_.Get();
    if (paused.empty()) return;
    const Overlap o = Intersect(preview.width() / 2 - paused.width / 2, preview.height() / 2 - paused.height / 2,
                                paused.width, paused.height, preview);
    if (o.width <= 0 || o.height <= 0) return;
    RgbaImageView source = paused.view();
    source.data += size_t(o.sourceY) * size_t(source.stride) + size_t(o.sourceX) * 4;
    source.width = o.width;
    source.height = o.height;
    PasteImage(source, preview, o.x, o.y, o.width, o.height);
}

void CPreviewOverlay::DrawLogo(const FrameView& preview) {
    const RgbaPicture& logo = logo_.Get();
    if (logo.empty()) return;
    const int width = int(std::lrint(double(preview.width()) / 320.0 * logo.width));
    const int height = int(std::lrint(double(width) * logo.height / logo.width));
    if (width <= 0 || height <= 0) return;
    if (scaledLogo_.width != width || scaledLogo_.height != height) {
        RgbaPicture scaled;
        scaled.width = width;
        scaled.height = height;
        scaled.pixels.resize(size_t(width) * size_t(height) * 4);
        cv::Mat source(logo.height, logo.width, CV_8UC4, const_cast<uint8_t*>(logo.pixels.data()));
        cv::Mat target(height, width, CV_8UC4, scaled.pixels.data());
        cv::resize(source, target, target.size(), 0, 0, cv::INTER_LINEAR_EXACT);
        scaledLogo_ = std::move(scaled);
    }
    BlendLogo(scaledLogo_, preview, preview.width() - width - 1, 0);
}

void CPreviewOverlay::BlendLogo(const RgbaPicture& source, const FrameView& destination, int x, int y) {
    const Overlap o = Intersect(x, y, source.width, source.height, destination);
    for (int row = 0; row < o.height; ++row) {
        const uint8_t* s = source.pixels.data() + (size_t(o.sourceY + row) * source.width + o.sourceX) * 4;
        uint8_t* d = destination.pixel(o.x, o.y + row);
        for (int column = 0; column < o.width; ++column, s += 4, d += 3) {
            const float a = float(s[3]) / 255.0f;
            d[0] = uint8_t(float(d[0]) * (1.0f - a) + float(s[2]) * a);
            d[1] = uint8_t(float(d[1]) * (1.0f - a) + float(s[1]) * a);
            d[2] = uint8_t(float(d[2]) * (1.0f - a) + float(s[0]) * a);
        }
    }
}

CPreviewOverlay::RgbaPicture CPreviewOverlay::DrawPausedPicture(const std::string& path) {
    CxImage image;
    if (!image.Load(path)) return {};
    image.AlphaCreate();
    QFont font(kPausedFace);
    font.setPixelSize(kPausedHeight);
    font.setWeight(QFont::Bold);
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(QString::fromUtf8(kPausedText));
    const int textHeight = metrics.height();
    image.DrawString(int(image.GetWidth()) / 2 - textWidth / 2, int(image.GetHeight()) / 2 - textHeight / 2,
                     kPausedText, 0x00FFFFFF, kPausedFace, kPausedHeight, kPausedWeight, false, false, true);
    return ToRgba(image);
}

CPreviewOverlay::RgbaPicture CPreviewOverlay::ReadLogoPicture(const std::string& path) {
    CxImage image;
    if (!image.Load(path)) return {};
    return ToRgba(image);
}

void CPreviewOverlay::PendingPicture::Start(RgbaPicture (*make)(const std::string&), const std::string& path) {
    pending_ = {};  // a worker still running is waited for first
    pending_ = std::async(std::launch::async, make, path);
}

const CPreviewOverlay::RgbaPicture& CPreviewOverlay::PendingPicture::Get() {
    if (pending_.valid()) picture_ = pending_.get();
    return picture_;
}

void CPreviewOverlay::StartLoadingPaused(const std::string& path) { paused_.Start(DrawPausedPicture, path); }

void CPreviewOverlay::StartLoadingLogo(const std::string& path) {
    logo_.Start(ReadLogoPicture, path);
    scaledLogo_ = {};
}
