// The add-effect dialog's pictures ("images/addEffectDlg/": the top and bottom bands, the
// frame strip, the preview well and the help mark) and the codec dialog's icon
// ("images/icons/135.png").
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

QImage Gradient(int width, int height, QColor from, QColor to) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    return image;
}

QImage FramePart(int width, bool leftEdge, bool rightEdge) {
    QImage image = datagen::Blank(width, 232);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x9F, 0xB8, 0xD8), 1.5));
    painter.setBrush(QColor(0xF4, 0xF8, 0xFD));
    const int extendLeft = leftEdge ? 0 : 12;
    const int extendRight = rightEdge ? 0 : 12;
    painter.drawRoundedRect(QRectF(1 - extendLeft, 1, width - 2 + extendLeft + extendRight, 230), 10, 10);
    return image;
}

QImage PreviewWell() {
    QImage image(171, 143, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x2A, 0x2F, 0x38));
    painter.setPen(QColor(0x7F, 0x95, 0xB5));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

QImage HelpMark() {
    QImage image = datagen::Blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x21, 0x51, 0x94));
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    painter.setPen(Qt::white);
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, "?");
    return image;
}

// A film strip with a warning sign: the missing codec.
QImage CodecIcon() {
    QImage image = datagen::Blank(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x48, 0x58));
    painter.drawRoundedRect(QRectF(1, 5, 24, 20), 2, 2);
    painter.setBrush(Qt::white);
    for (int y = 7; y < 24; y += 5) {
        painter.drawRect(QRectF(3, y, 2, 3));
        painter.drawRect(QRectF(21, y, 2, 3));
    }
    painter.setBrush(QColor(0xF2, 0xB1, 0x1E));
    painter.setPen(QPen(QColor(0x90, 0x60, 0x00), 1));
    painter.drawPolygon(QPolygonF({QPointF(22, 12), QPointF(31, 30), QPointF(13, 30)}));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(QPointF(22, 17), QPointF(22, 24));
    painter.drawPoint(QPointF(22, 27));
    return image;
}

bool DrawAddEffectDialog(const datagen::Context& context) {
    const std::string folder = context.dataDir + "/images/addEffectDlg/";
    return datagen::SaveImage(Gradient(477, 60, QColor(0xFF, 0xFF, 0xFF), QColor(0xE6, 0xEE, 0xF8)), folder + "top.png") &&
           datagen::SaveImage(Gradient(477, 54, QColor(0xE6, 0xEE, 0xF8), QColor(0xC9, 0xD8, 0xEC)), folder + "bottom.png") &&
           datagen::SaveImage(FramePart(14, true, false), folder + "frame_left.png") &&
           datagen::SaveImage(FramePart(14, false, false), folder + "frame_center.png") &&
           datagen::SaveImage(FramePart(14, false, true), folder + "frame_right.png") &&
           datagen::SaveImage(PreviewWell(), folder + "preview.png") && datagen::SaveImage(HelpMark(), folder + "help.png") &&
           datagen::SaveImage(CodecIcon(), context.dataDir + "/images/icons/135.png");
}

}  // namespace

PZ_DATA_GENERATOR(add_effect_dialog, DrawAddEffectDialog);
