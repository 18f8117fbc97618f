// The clock skins of the date and time overlay, eight colours each: a rounded digital panel
// (the program writes the date and time on it) and a round analog face with hour marks (the
// program draws the hands and writes the date small near its bottom).
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <string>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

struct SkinColour {
    const char* name;
    QColor face;
    QColor edge;
};

const SkinColour kColours[] = {
    {"blue", QColor(120, 160, 220), QColor(40, 70, 120)},     {"yellow", QColor(240, 210, 110), QColor(150, 110, 20)},
    {"green", QColor(130, 200, 120), QColor(45, 100, 40)},    {"pink", QColor(240, 150, 190), QColor(140, 30, 70)},
    {"violet", QColor(200, 140, 220), QColor(110, 40, 130)},  {"orange", QColor(245, 170, 90), QColor(130, 60, 10)},
    {"white", QColor(245, 245, 245), QColor(150, 150, 150)},  {"black", QColor(40, 40, 40), QColor(10, 10, 10)},
};

QImage DigitalSkin(const SkinColour& colour) {
    QImage image = datagen::Blank(160, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.edge, 3.0));
    painter.setBrush(QColor(colour.face.red(), colour.face.green(), colour.face.blue(), 220));
    painter.drawRoundedRect(QRectF(1.5, 1.5, image.width() - 3.0, image.height() - 3.0), 10, 10);
    return image;
}

QImage AnalogSkin(const SkinColour& colour) {
    constexpr int kSize = 128;
    QImage image = datagen::Blank(kSize, kSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(kSize / 2.0, kSize / 2.0, kSize / 2.0);
    shade.setColorAt(0.0, colour.face.lighter(115));
    shade.setColorAt(1.0, colour.face);
    painter.setBrush(shade);
    painter.setPen(QPen(colour.edge, 4.0));
    painter.drawEllipse(QRectF(2, 2, kSize - 4, kSize - 4));
    painter.setPen(QPen(colour.edge, 2.0));
    for (int hour = 0; hour < 12; ++hour) {
        const double angle = hour * M_PI / 6;
        const double inner = hour % 3 == 0 ? 46 : 52, outer = 58;
        painter.drawLine(QPointF(kSize / 2.0 + std::sin(angle) * inner, kSize / 2.0 - std::cos(angle) * inner),
                         QPointF(kSize / 2.0 + std::sin(angle) * outer, kSize / 2.0 - std::cos(angle) * outer));
    }
    return image;
}

bool DrawClockSkins(const datagen::Context& context) {
    const std::string folder = context.dataDir + "/effect_data/dateTime/";
    for (const SkinColour& colour : kColours) {
        if (!datagen::SaveImage(DigitalSkin(colour), folder + "clock_digital_" + colour.name + ".png")) return false;
        if (!datagen::SaveImage(AnalogSkin(colour), folder + "clock_analog_" + colour.name + ".png")) return false;
    }
    return true;
}

}  // namespace

PZ_DATA_GENERATOR(clock_skins, DrawClockSkins);
