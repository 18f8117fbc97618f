// The data of the built-in pixel filters: their thumbnails, the thermal and night-vision
// palettes, the old film's dust atlas and the glyph table of the falling characters.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "tools/datagen/DataGenerator.h"

namespace {

constexpr int kThumbWidth = 80, kThumbHeight = 60;

bool SaveBytes(const std::vector<uint8_t>& bytes, const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    return file.commit();
}

// ---- Palettes -----------------------------------------------------------------------------

struct PaletteRow {
    int index;
    uint32_t thermal;
    uint32_t night;
};

// Every 16th entry and the last two; the entries between lie on straight lines.
constexpr PaletteRow kPaletteRows[] = {
    {0, 0x000000, 0x000000},   {16, 0x070B1E, 0x030B03},  {32, 0x0F173E, 0x071705},  {48, 0x182461, 0x0B2207},
    {64, 0x1A2B63, 0x0F2E09},  {80, 0x1B3463, 0x13390C},  {96, 0x183866, 0x16440F},  {112, 0x133A6A, 0x1A5010},
    {128, 0x233869, 0x1E5A13}, {144, 0x473063, 0x216616}, {160, 0x69285E, 0x257218}, {176, 0x951E57, 0x297D1A},
    {192, 0xC41351, 0x2C881D}, {208, 0xD6292F, 0x30941F}, {224, 0xDD480A, 0x349F22}, {240, 0xEA9E07, 0x37AA24},
    {254, 0xF6F90E, 0x3AB326}, {255, 0x00FF0F, 0x00B326},
};

std::vector<uint8_t> PaletteBytes(uint32_t PaletteRow::*column) {
    std::vector<uint8_t> bytes(256 * 4, 0);
    for (size_t r = 0; r + 1 < std::size(kPaletteRows); ++r) {
        const PaletteRow& from = kPaletteRows[r];
        const PaletteRow& to = kPaletteRows[r + 1];
        for (int k = from.index; k <= to.index; ++k) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = int((from.*column >> shift) & 0xFF), b = int((to.*column >> shift) & 0xFF);
                bytes[size_t(k) * 4 + size_t(shift / 8)] =
                    uint8_t(a + (b - a) * (k - from.index) / (to.index - from.index));
            }
        }
    }
    return bytes;
}

bool WritePalettes(const datagen::Context& context) {
    const std::string folder = context.dataDir + "/effect_data/color/";
    return SaveBytes(PaletteBytes(&PaletteRow::thermal), folder + "thermal_palette.bin") &&
           SaveBytes(PaletteBytes(&PaletteRow::night), folder + "night_vision_palette.bin");
}

// ---- Dust atlas ---------------------------------------------------------------------------

constexpr int kAtlas = 128, kTile = 16;

bool BlankTile(int column, int row) { return column >= 2 && column <= 4 && row >= 2 && row <= 4; }

void Darken(std::vector<uint8_t>& atlas, int x, int y, double amount) {
    uint8_t& byte = atlas[size_t(y) * kAtlas + size_t(x)];
    byte = uint8_t(std::min<double>(byte, 255.0 - amount));
}

// A soft round speck or a short faint scratch inside one tile.
// The deepest speck darkens its centre pixel to 108.
void DrawSpeck(std::vector<uint8_t>& atlas, int tileX, int tileY, std::mt19937& random, bool deepest) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double cx = 3 + int(unit(random) * 10), cy = 3 + int(unit(random) * 10);
    const bool scratch = !deepest && unit(random) < 0.3;
    const double sigma = 0.5 + unit(random) * 0.6, depth = deepest ? 147 : 60 + unit(random) * 80;
    const double angle = unit(random) * 3.14159, length = 3 + unit(random) * 4;
    for (int y = 0; y < kTile; ++y) {
        for (int x = 0; x < kTile; ++x) {
            double dx = x - cx, dy = y - cy;
            if (scratch) {
                const double along = std::clamp(dx * std::cos(angle) + dy * std::sin(angle), -length, length);
                dx -= along * std::cos(angle);
                dy -= along * std::sin(angle);
            }
            const double amount = depth * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) * (scratch ? 0.6 : 1.0);
            if (amount >= 6.0) Darken(atlas, tileX * kTile + x, tileY * kTile + y, amount);
        }
    }
}

bool WriteDustAtlas(const datagen::Context& context) {
    std::vector<uint8_t> atlas(size_t(kAtlas) * kAtlas, 255);
    std::mt19937 random(1907);
    for (int row = 0; row < kAtlas / kTile; ++row) {
        for (int column = 0; column < kAtlas / kTile; ++column) {
            if (BlankTile(column, row)) continue;
            const int specks = 1 + int(random() % 2);
            for (int s = 0; s < specks; ++s) DrawSpeck(atlas, column, row, random, row == 0 && column == 0 && s == 0);
        }
    }
    return SaveBytes(atlas, context.dataDir + "/effect_data/color/dust_atlas.bin");
}

// ---- Glyph table --------------------------------------------------------------------------

constexpr int kGlyphWidth = 11, kGlyphHeight = 14;

bool WriteGlyphs(const datagen::Context& context) {
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(12);
    std::vector<uint8_t> table;
    for (int c = 33; c <= 126; ++c) {
        QImage glyph(kGlyphWidth, kGlyphHeight, QImage::Format_Grayscale8);
        glyph.fill(0);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, kGlyphWidth, kGlyphHeight), Qt::AlignCenter, QString(QChar(c)));
        painter.end();
        for (int y = 0; y < kGlyphHeight; ++y)  // row 0 is the glyph's top
            for (int x = 0; x < kGlyphWidth; ++x) table.push_back(uint8_t(glyph.constScanLine(y)[x]));
    }
    return SaveBytes(table, context.dataDir + "/effect_data/dynamic/matrix_glyphs.bin");
}

// ---- Thumbnails ---------------------------------------------------------------------------

// A small outdoor scene every thumbnail starts from: sky, sun, hills and a figure.
QImage Scene() {
    QImage image(kThumbWidth, kThumbHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kThumbHeight);
    sky.setColorAt(0, QColor(90, 150, 230));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 210, 60));
    painter.drawEllipse(QPointF(62, 14), 8, 8);
    painter.setBrush(QColor(70, 150, 70));
    painter.drawEllipse(QRectF(-20, 38, 80, 50));
    painter.setBrush(QColor(50, 120, 60));
    painter.drawEllipse(QRectF(30, 42, 80, 40));
    painter.setBrush(QColor(200, 60, 50));
    painter.drawEllipse(QPointF(28, 30), 5, 5);
    painter.drawRect(QRectF(24, 35, 8, 14));
    return image;
}

using PixelMap = std::function<QRgb(QRgb)>;

QImage Mapped(const QImage& source, const PixelMap& map) {
    QImage image = source.copy();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, map(image.pixel(x, y)));
    return image;
}

int Grey(QRgb c) { return (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8; }

QImage Edges(const QImage& source, QColor ink, QColor ground, int step) {
    QImage image(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int c = Grey(source.pixel(x, y));
            const int right = Grey(source.pixel(std::min(x + 1, image.width() - 1), y));
            const int below = Grey(source.pixel(x, std::min(y + 1, image.height() - 1)));
            const bool edge = std::abs(c - right) + std::abs(c - below) > step;
            image.setPixel(x, y, (edge ? ink : ground).rgb());
        }
    }
    return image;
}

QImage Cartoon(const QImage& scene) {
    QImage flat = Mapped(scene, [](QRgb c) { return qRgb(qRed(c) / 64 * 80, qGreen(c) / 64 * 80, qBlue(c) / 64 * 80); });
    const QImage outline = Edges(scene, Qt::black, Qt::white, 30);
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            if (qRed(outline.pixel(x, y)) == 0) flat.setPixel(x, y, qRgb(0, 0, 0));
    return flat;
}

QImage Overlay(const QImage& scene, const std::function<void(QPainter&)>& draw) {
    QImage image = scene.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

void Flames(QPainter& painter, QColor hot, QColor cool) {
    for (int i = 0; i < 8; ++i) {
        QLinearGradient shade(0, kThumbHeight, 0, kThumbHeight - 30 - (i % 3) * 8);
        shade.setColorAt(0, hot);
        shade.setColorAt(1, cool);
        painter.setBrush(shade);
        painter.setPen(Qt::NoPen);
        const double x = i * 10.0 + 2;
        QPolygonF tongue({QPointF(x, kThumbHeight), QPointF(x + 5, kThumbHeight - 30 - (i % 3) * 8),
                          QPointF(x + 10, kThumbHeight)});
        painter.drawPolygon(tongue);
    }
}

bool DrawThumbnails(const datagen::Context& context) {
    const QImage scene = Scene();
    const std::string color = context.dataDir + "/effect_data/color/";
    const std::string lines = context.dataDir + "/effect_data/lines/";
    const std::string dynamic = context.dataDir + "/effect_data/dynamic/";
    std::vector<std::pair<QImage, std::string>> thumbnails = {
        {Cartoon(scene), color + "cartoonizer.png"},
        {Mapped(scene, [](QRgb c) { const int g = Grey(c); return qRgb(std::min(255, g * 2), g > 128 ? (g - 128) * 2 : 0, g < 128 ? 255 - g * 2 : 0); }),
         color + "thermal_vision.png"},
        {Mapped(scene, [](QRgb c) { const int g = Grey(c); return qRgb(g * 23 / 100, g * 70 / 100, g * 15 / 100); }),
         color + "night_vision.png"},
        {Mapped(scene, [](QRgb c) { const int g = 51 + Grey(c) / 2; return qRgb(g - 30, g, g + 12); }),
         color + "old_movie.png"},
        {Edges(scene, Qt::black, Qt::white, 20), lines + "thumb_black_gradient.png"},
        {Edges(scene, Qt::white, Qt::black, 20), lines + "thumb_white_gradient.png"},
        {Edges(scene, Qt::green, Qt::black, 20), lines + "thumb_green_gradient.png"},
        {Edges(scene, Qt::red, Qt::black, 20), lines + "thumb_red_gradient.png"},
        {Edges(scene, Qt::black, Qt::white, 60), lines + "thumb_black_stroke.png"},
        {Edges(scene, Qt::white, Qt::black, 60), lines + "thumb_white_stroke.png"},
        {Edges(scene, Qt::green, Qt::black, 60), lines + "thumb_green_stroke.png"},
        {Edges(scene, Qt::red, Qt::black, 60), lines + "thumb_red_stroke.png"},
        {Edges(scene, QColor(20, 20, 20), QColor(129, 129, 129), 15), lines + "new_lines.png"},
        {Overlay(scene, [](QPainter& p) { Flames(p, QColor(255, 60, 0, 230), QColor(255, 240, 80, 60)); }),
         dynamic + "thumb_fire.png"},
        {Overlay(scene, [](QPainter& p) { Flames(p, QColor(150, 30, 0, 200), QColor(255, 205, 0, 40)); }),
         dynamic + "thumb_flame.png"},
        {Overlay(scene, [](QPainter& p) {
             p.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
             p.setBrush(Qt::NoBrush);
             for (int r = 4; r < 40; r += 7) p.drawEllipse(QPointF(40, 30), r, r * 0.6);
         }),
         dynamic + "thumb_water.png"},
        {Overlay(scene, [](QPainter& p) {
             std::mt19937 random(5);
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(243, 243, 243));
             for (int i = 0; i < 40; ++i) p.drawEllipse(QPointF(random() % kThumbWidth, random() % kThumbHeight), 1.5, 1.5);
         }),
         dynamic + "thumb_snow.png"},
        {Mapped(scene, [](QRgb c) { return qRgb(0, Grey(c) / 3, 0); }), dynamic + "matrix.png"},
    };
    QPainter painter(&thumbnails.back().first);
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(80, 255, 80));
    for (int x = 2; x < kThumbWidth; x += 9)
        for (int y = 10 + (x * 7) % 12; y < kThumbHeight; y += 12) painter.drawText(x, y, QString(QChar('0' + (x + y) % 10)));
    painter.end();
    bool saved = true;
    for (const auto& [image, path] : thumbnails) saved = datagen::SaveImage(image, path) && saved;
    return saved;
}

}  // namespace

PZ_DATA_GENERATOR(filter_palettes, WritePalettes);
PZ_DATA_GENERATOR(filter_dust_atlas, WriteDustAtlas);
PZ_DATA_GENERATOR(filter_glyphs, WriteGlyphs);
PZ_DATA_GENERATOR(filter_thumbnails, DrawThumbnails);
