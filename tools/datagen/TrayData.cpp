// The main program's icons by number ("images/icons/<number>.png": 101 the program, 111 the
// notification-area icon while someone watches, 113 the same while nobody does) and the
// pictures of the notification-area menu ("images/trayMenu/").
//
// The two notification-area icons are mostly one flat colour each (green, grey), so that a
// test can tell them apart in a screenshot of the tray even after the tray has scaled them.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kStripWidth = 15;  // the menu's left strip

using datagen::Blank;

// A camera: a rounded body of `body` with a white lens ring in its middle.
QImage CameraIcon(QColor body) {
    QImage image = Blank(kIconSize, kIconSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(1, 1, kIconSize - 2, kIconSize - 2), 6, 6);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10.5, 10.5, 11, 11));
    return image;
}

QImage ProgramIcon() {
    QImage image = CameraIcon(QColor(0xE8, 0x8A, 0x1E));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xC0, 0x20, 0x20));
    painter.drawEllipse(QRectF(23, 4, 5, 5));  // the "on air" light
    return image;
}

bool DrawIcons(const datagen::Context& context) {
    const std::string folder = context.dataDir + "/images/icons/";
    return datagen::SaveImage(ProgramIcon(), folder + "101.png") &&
           datagen::SaveImage(CameraIcon(QColor(0x20, 0xB0, 0x40)), folder + "111.png") &&
           datagen::SaveImage(CameraIcon(QColor(0x80, 0x80, 0x80)), folder + "113.png");
}

QImage LeftBorder() {
    QImage image(kStripWidth, 16, QImage::Format_ARGB32);
    image.fill(QColor(0xDD, 0xE6, 0xF0));
    QPainter painter(&image);
    painter.setPen(QColor(0xB8, 0xC6, 0xD6));
    painter.drawLine(kStripWidth - 1, 0, kStripWidth - 1, image.height() - 1);
    return image;
}

QImage CheckMark(QColor line) {
    QImage image = Blank(kStripWidth, kStripWidth);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(6.5, 10.5), QPointF(11.5, 4.5)}));
    return image;
}

// A door with an arrow leaving it.
QImage ExitMark(QColor line) {
    QImage image = Blank(kStripWidth, kStripWidth);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 1.5));
    painter.drawRect(QRectF(2.5, 2.5, 6, 10));
    painter.drawLine(QPointF(6.5, 7.5), QPointF(13, 7.5));
    painter.drawPolyline(QPolygonF({QPointF(10.5, 5), QPointF(13, 7.5), QPointF(10.5, 10)}));
    return image;
}

bool DrawTrayMenu(const datagen::Context& context) {
    const std::string folder = "trayMenu";
    return datagen::WriteSkinImage(context, folder, "leftBorder", LeftBorder()) &&
           datagen::WriteSkinImage(context, folder, "checked", CheckMark(QColor(0x30, 0x60, 0xA0))) &&
           datagen::WriteSkinImage(context, folder, "checked_over", CheckMark(QColor(0x10, 0x30, 0x70))) &&
           datagen::WriteSkinImage(context, folder, "exit", ExitMark(QColor(0xA0, 0x30, 0x30))) &&
           datagen::WriteSkinImage(context, folder, "exit_over", ExitMark(QColor(0x70, 0x10, 0x10)));
}

}  // namespace

PZ_DATA_GENERATOR(program_icons, DrawIcons);
PZ_DATA_GENERATOR(tray_menu, DrawTrayMenu);
