// The 3D masks' data folder: the face cascade from opencv-data, the seven pictures the masks
// wrap around the head (TGA files of both types and depths written here, bottom row first;
// the robot's BMP and the background JPEG) and the eight thumbnails.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/datagen/DataGenerator.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCascade = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml";
constexpr int kMaskWidth = 256, kMaskHeight = 128;
constexpr int kThumbWidth = 80, kThumbHeight = 60;

std::string MasksFolder(const datagen::Context& context) { return context.dataDir + "/effect_data/3dmasks/"; }

bool CopyCascade(const datagen::Context& context) {
    std::error_code error;
    fs::create_directories(MasksFolder(context), error);
    fs::copy_file(kCascade, MasksFolder(context) + "haarcascade_frontalface_alt2.xml",
                  fs::copy_options::overwrite_existing, error);
    return !error;
}

// ---- TGA files -------------------------------------------------------------------------------

// The picture's pixels as the file holds them: bottom row first, B,G,R(,A).
std::vector<uint8_t> TgaPixels(const QImage& image, bool alpha) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<uint8_t> pixels;
    for (int y = argb.height() - 1; y >= 0; --y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = argb.pixel(x, y);
            pixels.insert(pixels.end(), {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))});
            if (alpha) pixels.push_back(uint8_t(qAlpha(c)));
        }
    }
    return pixels;
}

// Run-length packets: a header 128 + n - 1 before one pixel repeated n times, or n - 1 before
// n literal pixels (n up to 128).
std::vector<uint8_t> RunLength(const std::vector<uint8_t>& pixels, size_t pixelBytes) {
    const size_t count = pixels.size() / pixelBytes;
    auto same = [&](size_t a, size_t b) {
        return std::equal(pixels.begin() + a * pixelBytes, pixels.begin() + (a + 1) * pixelBytes,
                          pixels.begin() + b * pixelBytes);
    };
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(uint8_t(127 + run));
            out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + 1) * pixelBytes);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < count && literal < 128 && !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + literal) * pixelBytes);
        i += literal;
    }
    return out;
}

bool SaveTga(const QImage& image, const std::string& path, bool runLength, bool alpha) {
    const std::vector<uint8_t> pixels = TgaPixels(image, alpha);
    const size_t pixelBytes = alpha ? 4 : 3;
    const std::vector<uint8_t> data = runLength ? RunLength(pixels, pixelBytes) : pixels;
    uint8_t header[18] = {};
    header[2] = runLength ? 10 : 2;
    header[12] = uint8_t(image.width()), header[13] = uint8_t(image.width() >> 8);
    header[14] = uint8_t(image.height()), header[15] = uint8_t(image.height() >> 8);
    header[16] = uint8_t(pixelBytes * 8);
    header[17] = alpha ? 8 : 0;  // alpha bits; origin bottom-left
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(header), sizeof header);
        file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!file.flush()) return false;
    }
    fs::rename(temporary, path, error);
    return !error;
}

// ---- The mask pictures -------------------------------------------------------------------------
// Each is wrapped once around the cylinder. The faces are drawn around the middle column, then
// the picture is turned a quarter round (FacingTheCamera), so that the face lies on the side of
// the cylinder that faces the camera: the column at a quarter of the width.

using Painting = std::function<void(QPainter&)>;

QImage Paint(int width, int height, QColor background, const Painting& paint) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter);
    return image;
}

QImage FacingTheCamera(const QImage& image) {
    const int quarter = image.width() / 4;
    QImage turned(image.size(), image.format());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image, quarter, 0, image.width() - quarter, image.height());
    painter.drawImage(image.width() - quarter, 0, image, 0, 0, quarter, image.height());
    return turned;
}

void Eyes(QPainter& p, QColor white, QColor pupil, double y, double size) {
    for (const double x : {104.0, 152.0}) {
        p.setBrush(white);
        p.drawEllipse(QPointF(x, y), size, size * 0.7);
        p.setBrush(pupil);
        p.drawEllipse(QPointF(x, y), size * 0.35, size * 0.6);
    }
}

QImage CatMask() {
    return Paint(kMaskWidth, kMaskHeight, Qt::transparent, [](QPainter& p) {
        p.setBrush(QColor(230, 140, 40));
        p.drawEllipse(QRectF(72, 30, 112, 80));
        QPainterPath ears;
        ears.addPolygon(QPolygonF({QPointF(80, 50), QPointF(88, 4), QPointF(116, 36)}));
        ears.addPolygon(QPolygonF({QPointF(176, 50), QPointF(168, 4), QPointF(140, 36)}));
        p.drawPath(ears);
        Eyes(p, QColor(190, 230, 80), QColor(20, 20, 20), 62, 11);
        p.setBrush(QColor(240, 120, 150));
        p.drawPolygon(QPolygonF({QPointF(120, 80), QPointF(136, 80), QPointF(128, 90)}));
        p.setPen(QPen(QColor(60, 30, 10), 1.5));
        for (const int dy : {-4, 2, 8}) {
            p.drawLine(QPointF(112, 88), QPointF(70, 84 + dy));
            p.drawLine(QPointF(144, 88), QPointF(186, 84 + dy));
        }
    });
}

QImage Monster() {
    return Paint(kMaskWidth, kMaskHeight, QColor(70, 140, 60), [](QPainter& p) {
        for (int i = 0; i < 40; ++i) {
            p.setBrush(QColor(50, 110 + (i * 37) % 40, 45));
            p.drawEllipse(QPointF((i * 53) % kMaskWidth, (i * 29) % kMaskHeight), 6, 5);
        }
        Eyes(p, QColor(250, 240, 60), QColor(200, 20, 20), 50, 14);
        p.setBrush(QColor(40, 10, 10));
        p.drawRoundedRect(QRectF(96, 82, 64, 24), 10, 10);
        p.setBrush(Qt::white);
        for (int x = 100; x < 156; x += 12) p.drawPolygon(QPolygonF({QPointF(x, 82), QPointF(x + 10, 82), QPointF(x + 5, 94)}));
    });
}

QImage Knight() {
    return Paint(kMaskWidth, kMaskHeight, Qt::transparent, [](QPainter& p) {
        QLinearGradient steel(0, 0, kMaskWidth, 0);
        steel.setColorAt(0, QColor(90, 95, 105));
        steel.setColorAt(0.5, QColor(210, 215, 225));
        steel.setColorAt(1, QColor(90, 95, 105));
        p.setBrush(steel);
        p.drawRect(QRectF(40, 0, 176, kMaskHeight));
        p.setCompositionMode(QPainter::CompositionMode_Clear);  // the visor slit shows the face
        p.drawRect(QRectF(84, 52, 88, 10));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(QColor(60, 60, 70));
        for (int y = 76; y < 120; y += 8) {
            for (int x = 100; x < 160; x += 10) p.drawEllipse(QPointF(x, y), 2, 2);
        }
        p.setBrush(QColor(170, 30, 30));
        p.drawRect(QRectF(124, 0, 8, 44));
    });
}

QImage Alien() {
    return Paint(kMaskWidth, kMaskHeight, QColor(150, 200, 170), [](QPainter& p) {
        for (const double x : {100.0, 156.0}) {
            p.save();
            p.translate(x, 58);
            p.rotate(x < 128 ? 25 : -25);
            p.setBrush(QColor(10, 10, 20));
            p.drawEllipse(QPointF(0, 0), 20, 11);
            p.restore();
        }
        p.setBrush(QColor(110, 160, 130));
        p.drawEllipse(QPointF(122, 84), 2, 3);
        p.drawEllipse(QPointF(134, 84), 2, 3);
        p.drawRect(QRectF(116, 100, 24, 3));
    });
}

QImage Pumpkin() {
    return Paint(kMaskWidth, kMaskHeight, Qt::transparent, [](QPainter& p) {
        QRadialGradient skin(QPointF(128, 64), 120);
        skin.setColorAt(0, QColor(255, 150, 30));
        skin.setColorAt(1, QColor(200, 90, 10));
        p.setBrush(skin);
        p.drawEllipse(QRectF(28, 8, 200, 120));
        p.setPen(QPen(QColor(170, 80, 10), 2));
        for (int x = 60; x < 220; x += 28) p.drawArc(QRectF(x - 20, 8, 40, 120), 90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 20, 0));
        p.drawPolygon(QPolygonF({QPointF(92, 62), QPointF(104, 40), QPointF(116, 62)}));
        p.drawPolygon(QPolygonF({QPointF(140, 62), QPointF(152, 40), QPointF(164, 62)}));
        p.drawPolygon(QPolygonF({QPointF(88, 86), QPointF(168, 86), QPointF(152, 104), QPointF(104, 104)}));
    });
}

// The robot's head panels; black lines between them become transparent through the key.
QImage RobotHead() {
    return Paint(kMaskWidth, kMaskHeight, QColor(150, 160, 175), [](QPainter& p) {
        p.setBrush(QColor(120, 130, 150));
        for (int x = 0; x < kMaskWidth; x += 32) p.drawRect(QRectF(x + 2, 4, 28, kMaskHeight - 8));
        p.setBrush(QColor(230, 200, 60));
        for (int x = 16; x < kMaskWidth; x += 32) {
            p.drawEllipse(QPointF(x, 12), 3, 3);
            p.drawEllipse(QPointF(x, kMaskHeight - 12), 3, 3);
        }
        p.setBrush(Qt::black);
        p.drawRect(QRectF(0, 60, kMaskWidth, 4));
    });
}

QImage RobotBackground() {
    return Paint(320, 240, Qt::black, [](QPainter& p) {
        QLinearGradient sky(0, 0, 0, 240);
        sky.setColorAt(0, QColor(20, 10, 60));
        sky.setColorAt(1, QColor(140, 40, 120));
        p.setBrush(sky);
        p.drawRect(0, 0, 320, 240);
        p.setPen(QPen(QColor(80, 220, 255), 1));
        for (int x = -320; x < 640; x += 32) p.drawLine(QPointF(160, 150), QPointF(x, 240));
        for (int y = 160; y < 240; y += 12) p.drawLine(0, y, 320, y);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 200, 80));
        p.drawEllipse(QPointF(160, 120), 40, 40);
    });
}

bool DrawTextures(const datagen::Context& context) {
    const std::string images = MasksFolder(context) + "images/";
    struct Tga {
        const char* name;
        QImage image;
        bool runLength, alpha;
    };
    const Tga tgas[] = {
        {"cat_mask.tga", FacingTheCamera(CatMask()), true, true},
        {"monster.tga", FacingTheCamera(Monster()), false, false},
        {"knight.tga", FacingTheCamera(Knight()), false, true},
        {"alien.tga", FacingTheCamera(Alien()), true, false},
        {"pumpkin.tga", FacingTheCamera(Pumpkin()), true, true},
    };
    for (const Tga& tga : tgas) {
        if (!SaveTga(tga.image, images + tga.name, tga.runLength, tga.alpha)) return false;
    }
    return datagen::SaveImage(RobotHead().convertToFormat(QImage::Format_RGB888), images + "robohead.bmp") &&
           datagen::SaveImage(RobotBackground().convertToFormat(QImage::Format_RGB888), images + "robohead_bkgnd.jpg");
}

// ---- Thumbnails ----------------------------------------------------------------------------

// A face with the mask picture wrapped over it, on a soft background.
QImage Thumbnail(const Painting& paint) {
    return Paint(kThumbWidth, kThumbHeight, QColor(200, 215, 235), [&](QPainter& p) {
        p.setBrush(QColor(225, 185, 160));
        p.drawEllipse(QRectF(24, 8, 32, 44));
        paint(p);
    });
}

void MaskOverFace(QPainter& p, const QImage& mask) {
    p.drawImage(QRectF(20, 6, 40, 48), mask, QRectF(64, 0, 128, kMaskHeight));
}

bool DrawThumbnails(const datagen::Context& context) {
    const std::string images = MasksFolder(context) + "images/";
    const std::pair<const char*, QImage> thumbnails[] = {
        {"thumb_zindal.png", Paint(kThumbWidth, kThumbHeight, QColor(40, 20, 90), [](QPainter& p) {
             p.setBrush(QColor(120, 130, 150));
             p.drawRect(QRectF(26, 18, 28, 36));
             p.drawEllipse(QRectF(26, 6, 28, 26));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(34, 30), 4, 4);
             p.drawEllipse(QPointF(46, 30), 4, 4);
             p.setBrush(QColor(230, 200, 60));
             p.drawEllipse(QPointF(40, 3), 2, 2);
         })},
        {"thumb_halo.png", Thumbnail([](QPainter& p) {
             p.setPen(QPen(QColor(255, 230, 0), 3));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(24, 1, 32, 8));
         })},
        {"thumb_cat.png", Thumbnail([](QPainter& p) { MaskOverFace(p, CatMask()); })},
        {"thumb_nose.png", Thumbnail([](QPainter& p) {
             p.setBrush(QColor(230, 20, 20));
             p.drawEllipse(QPointF(40, 32), 6, 6);
         })},
        {"thumb_monster.png", Thumbnail([](QPainter& p) { MaskOverFace(p, Monster()); })},
        {"thumb_knight.png", Thumbnail([](QPainter& p) { MaskOverFace(p, Knight()); })},
        {"thumb_alien.png", Thumbnail([](QPainter& p) { MaskOverFace(p, Alien()); })},
        {"thumb_pumpkin.png", Thumbnail([](QPainter& p) { MaskOverFace(p, Pumpkin()); })},
    };
    for (const auto& [name, image] : thumbnails) {
        if (!datagen::SaveImage(image, images + name)) return false;
    }
    return true;
}

}  // namespace

PZ_DATA_GENERATOR(mask3d_cascade, CopyCascade);
PZ_DATA_GENERATOR(mask3d_textures, DrawTextures);
PZ_DATA_GENERATOR(mask3d_thumbnails, DrawThumbnails);
