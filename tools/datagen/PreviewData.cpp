// The preview's own pictures: the translucent plate behind "Paused" and the program's logo,
// both drawn here with an alpha channel.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "tools/datagen/DataGenerator.h"

namespace {

// A rounded dark plate; the program writes "Paused" into its middle.
bool DrawPausedPlate(const datagen::Context& context) {
    QImage image(128, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, image.height());
    shade.setColorAt(0.0, QColor(40, 44, 52, 210));
    shade.setColorAt(1.0, QColor(12, 14, 18, 210));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
    painter.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1.0, image.height() - 1.0), 8, 8);
    painter.end();
    return datagen::SaveImage(image, context.dataDir + "/images/maindlg/paused_bg.png");
}

// A small mark for the corner of the preview: a lens ring beside the letters "PZ", half
// transparent so the picture shows through.
bool DrawLogo(const datagen::Context& context) {
    QImage image(64, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 196, 64, 200), 3.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 190));
    painter.drawText(QRectF(25, 0, 39, 24), Qt::AlignVCenter | Qt::AlignLeft, "PZ");
    painter.end();
    return datagen::SaveImage(image, context.dataDir + "/effect_data/logo/logo.png");
}

}  // namespace

PZ_DATA_GENERATOR(paused_plate, DrawPausedPlate);
PZ_DATA_GENERATOR(preview_logo, DrawLogo);
