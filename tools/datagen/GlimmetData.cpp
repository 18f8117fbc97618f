// The effects library's data folder: the face and eye cascades from opencv-data, and the
// thumbnails of its lens and colour effects, drawn here.
#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <system_error>

#include "tools/datagen/DataGenerator.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCascadeSource = "/usr/share/opencv4/haarcascades";
constexpr int kThumbWidth = 80, kThumbHeight = 60;

std::string GlimmetFolder(const datagen::Context& context) { return context.dataDir + "/effect_data/GMdata"; }

bool CopyCascades(const datagen::Context& context) {
    const std::string folder = GlimmetFolder(context);
    std::error_code error;
    fs::create_directories(folder, error);
    const std::pair<const char*, const char*> files[] = {
        {"haarcascade_frontalface_alt.xml", "haarcascade_frontalface_alt.xml"},
        {"haarcascade_eye.xml", "eye_8.xml"},
    };
    for (const auto& [source, target] : files) {
        fs::copy_file(fs::path(kCascadeSource) / source, fs::path(folder) / target, fs::copy_options::overwrite_existing,
                      error);
        if (error) return false;
    }
    return true;
}

// The picture every thumbnail starts from: colour bands under a grid of dark lines.
QImage BasePicture() {
    QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    for (int y = 0; y < kThumbHeight; ++y) {
        for (int x = 0; x < kThumbWidth; ++x) {
            QColor color = QColor::fromHsv((x * 300 / kThumbWidth) % 360, 160 + y, 230);
            image.setPixel(x, y, color.rgb());
        }
    }
    QPainter painter(&image);
    painter.setPen(QColor(30, 30, 40));
    for (int x = 4; x < kThumbWidth; x += 8) painter.drawLine(x, 0, x, kThumbHeight - 1);
    for (int y = 4; y < kThumbHeight; y += 8) painter.drawLine(0, y, kThumbWidth - 1, y);
    return image;
}

using PointMap = std::function<QPointF(double x, double y)>;  // (x, y) in −1..1 → source

QImage Distorted(const QImage& base, const PointMap& source) {
    QImage image(base.size(), base.format());
    const double halfWidth = kThumbWidth / 2.0, halfHeight = kThumbHeight / 2.0;
    for (int y = 0; y < kThumbHeight; ++y) {
        for (int x = 0; x < kThumbWidth; ++x) {
            QPointF from = source(x / halfWidth - 1, y / halfHeight - 1);
            int sx = std::clamp(int((from.x() + 1) * halfWidth), 0, kThumbWidth - 1);
            int sy = std::clamp(int((from.y() + 1) * halfHeight), 0, kThumbHeight - 1);
            image.setPixel(x, y, base.pixel(sx, sy));
        }
    }
    return image;
}

PointMap Radial(double (*radius)(double)) {
    return [radius](double x, double y) {
        double r = std::hypot(x, y), phi = std::atan2(y, x), rho = radius(r);
        return QPointF(rho * std::cos(phi), rho * std::sin(phi));
    };
}

QPointF Swirl(double x, double y) {
    double r = std::hypot(x, y);
    if (r >= 1) return {x, y};
    double theta = std::numbers::pi * std::pow(1 - r, 6);
    return {x * std::cos(theta) - y * std::sin(theta), x * std::sin(theta) + y * std::cos(theta)};
}

using PixelMap = std::function<QRgb(QRgb)>;

QImage Recoloured(const QImage& base, const PixelMap& recolour) {
    QImage image = base;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, recolour(image.pixel(x, y)));
    }
    return image;
}

int Luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

QRgb Sepia(QRgb c) {
    int y = Luma(c);
    return qRgb(std::min(y + 42, 255), std::max(y - 12, 0), std::max(y - 50, 0));
}

QRgb Alien(QRgb c) {
    int y = Luma(c);
    int inverseBlue = 255 - std::clamp(y - 50, 0, 255);
    return qRgb(255 - std::min(y + 42, 255), inverseBlue, inverseBlue);
}

QRgb Ghost(QRgb c) {
    int y = Luma(c);
    int glow = std::clamp(2 * y - 200, 0, 255);
    auto screen = [glow](int v) { return 255 - (255 - v) * (255 - glow) / 255; };
    return qRgb(screen(qRed(c)), screen(qGreen(c)), screen(qBlue(c)));
}

bool DrawThumbnails(const datagen::Context& context) {
    const QImage base = BasePicture();
    const std::string images = GlimmetFolder(context) + "/images/";
    const std::pair<const char*, QImage> thumbnails[] = {
        {"Warp.png", Distorted(base, Swirl)},
        {"Mirror.png", Distorted(base, [](double x, double y) { return QPointF(-std::fabs(x), y); })},
        {"Squeeze.png", Distorted(base, Radial([](double r) { return std::sqrt(r) * std::exp(r / 2) * 0.5; }))},
        {"Bulge.png", Distorted(base, Radial([](double r) { return r * r; }))},
        {"Round Distort.png", Distorted(base, Radial([](double r) { return r * std::exp(std::sqrt(r)) * 0.25; }))},
        {"Square Distort.png", Distorted(base, [](double x, double y) { return QPointF(x * std::fabs(x), y * std::fabs(y)); })},
        {"Shrink.png", Distorted(base, Radial([](double r) { return r + r * std::exp(-4 * r * r); }))},
        {"Negative.png", Recoloured(base, [](QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); })},
        {"Black&White.png", Recoloured(base, [](QRgb c) { int v = (qRed(c) + qGreen(c) + qBlue(c)) / 3; return qRgb(v, v, v); })},
        {"Alien.png", Recoloured(base, Alien)},
        {"Ghost.png", Recoloured(base, Ghost)},
        {"Sepia.png", Recoloured(base, Sepia)},
    };
    for (const auto& [name, image] : thumbnails) {
        if (!datagen::SaveImage(image, images + name)) return false;
    }
    return true;
}

}  // namespace

PZ_DATA_GENERATOR(glimmet_cascades, CopyCascades);
PZ_DATA_GENERATOR(glimmet_thumbnails, DrawThumbnails);
