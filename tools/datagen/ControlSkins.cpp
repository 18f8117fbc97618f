// The skins of the self-painted controls: the icon list's marks, the selected-effects rows,
// the playlist's parts, the track bar and the tree's group bars.
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

using datagen::Blank;
using datagen::VerticalShade;

QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A small cross in a rounded square.
QImage Cross(int size, QColor back, QColor line) {
    QImage image = Blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(back);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), 2, 2);
    painter.setPen(QPen(line, 1.6));
    const double in = size * 0.3;
    painter.drawLine(QPointF(in, in), QPointF(size - in, size - in));
    painter.drawLine(QPointF(size - in, in), QPointF(in, size - in));
    return image;
}

QImage Tick(int size, QColor back, QColor line) {
    QImage image = Blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(back);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setPen(QPen(line, 2.0));
    painter.drawPolyline(QPolygonF({QPointF(size * 0.25, size * 0.5), QPointF(size * 0.45, size * 0.7),
                                    QPointF(size * 0.75, size * 0.3)}));
    return image;
}

// A small glyph for a kind of source in a 16 x 16 picture.
QImage KindIcon(QColor colour, int shape) {
    QImage image = Blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.setBrush(colour);
    switch (shape) {
        case 0: painter.drawEllipse(QRectF(2.5, 3.5, 11, 9)); break;                  // camera
        case 1: painter.drawRect(QRectF(1.5, 3.5, 13, 9)); break;                     // movie
        case 2: painter.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(7.5, 3.5),
                                               QPointF(14.5, 13.5)})); break;         // image
        case 3: painter.drawRect(QRectF(1.5, 2.5, 13, 9)); painter.drawLine(5, 14, 11, 14); break;  // desktop
        default: painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2); break;      // colour
    }
    return image;
}

bool DrawIconListSkin(const datagen::Context& context) {
    bool ok = datagen::WriteSkinImage(context, "iconList", "checked", Tick(16, QColor(0x2E, 0xA0, 0x4E), Qt::white));
    return datagen::WriteSkinImage(context, "iconList", "delete", Cross(14, QColor(0xD0, 0x40, 0x30), Qt::white)) && ok;
}

bool DrawSelectedEffectsSkin(const datagen::Context& context) {
    const std::string folder = "selectedEffects";
    bool ok = datagen::WriteSkinImage(context, folder, "delete_normal", Cross(18, QColor(0xC8, 0xC8, 0xC8), Qt::white));
    ok = datagen::WriteSkinImage(context, folder, "delete_over", Cross(18, QColor(0xD0, 0x40, 0x30), Qt::white)) && ok;
    const QColor top(0xF4, 0xF7, 0xFB), bottom(0xDD, 0xE6, 0xF0);
    ok = datagen::WriteSkinImage(context, folder, "background_center", VerticalShade(1, 22, top, bottom)) && ok;
    QImage left = VerticalShade(4, 22, top, bottom);
    QImage right = left.copy();
    {
        QPainter painter(&left);
        painter.setPen(QColor(0xB8, 0xC6, 0xD6));
        painter.drawLine(0, 0, 0, 21);
        QPainter other(&right);
        other.setPen(QColor(0xB8, 0xC6, 0xD6));
        other.drawLine(3, 0, 3, 21);
    }
    ok = datagen::WriteSkinImage(context, folder, "background_left", left) && ok;
    ok = datagen::WriteSkinImage(context, folder, "background_right", right) && ok;
    return datagen::WriteButtonSkin(context, folder + "/btn_clear",
                                    datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
}

bool DrawPlayListSkin(const datagen::Context& context) {
    const std::string folder = "playList";
    const QColor trough(0xC8, 0xC8, 0xC8), fill(0x3A, 0x8E, 0xE0);
    bool ok = true;
    auto write = [&](const char* name, const QImage& image) {
        ok = datagen::WriteSkinImage(context, folder, name, image) && ok;
    };
    write("progressLeft", Solid(3, 8, trough.darker(120)));
    write("progressRight", Solid(3, 8, trough.darker(120)));
    write("progressEmpty", Solid(1, 8, trough));
    write("progressFull", Solid(1, 8, fill));
    QImage arrow = Blank(7, 4);
    {
        QPainter painter(&arrow);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x50, 0x50, 0x50));
        painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(7, 0), QPoint(3, 4)}));
    }
    write("timeDown", arrow);
    write("close_normal", Cross(11, QColor(0xB0, 0xB0, 0xB0), Qt::white));
    write("close_over", Cross(11, QColor(0xD0, 0x40, 0x30), Qt::white));
    write("close_push", Cross(11, QColor(0x90, 0x20, 0x10), Qt::white));
    QImage selected = Blank(7, 9);
    {
        QPainter painter(&selected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xA4, 0x00));
        painter.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(7, 4.5), QPointF(0, 9)}));
    }
    write("selected", selected);
    write("ico_camera", KindIcon(QColor(0x50, 0x80, 0xC0), 0));
    write("ico_video", KindIcon(QColor(0x60, 0xA0, 0x60), 1));
    write("ico_image", KindIcon(QColor(0xC0, 0x90, 0x40), 2));
    write("ico_blank", KindIcon(QColor(0xE0, 0xE0, 0xE0), 4));
    write("ico_desktop", KindIcon(QColor(0x70, 0x70, 0x90), 3));
    return ok;
}

bool DrawTrackBarSkin(const datagen::Context& context) {
    QImage thumb = Blank(11, 17);
    {
        QPainter painter(&thumb);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0x5A, 0x6E, 0x86));
        painter.setBrush(QColor(0xE6, 0xEC, 0xF3));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 10, 16), 2, 2);
    }
    bool ok = datagen::WriteSkinImage(context, "trackBar", "thumb", thumb);
    ok = datagen::WriteSkinImage(context, "trackBar", "channel",
                                 VerticalShade(8, 4, QColor(0x90, 0x98, 0xA4), QColor(0xC8, 0xCE, 0xD6))) && ok;
    return datagen::WriteSkinImage(context, "trackBar", "back", Solid(4, 4, QColor(0xFF, 0xFF, 0xFF))) && ok;
}

bool DrawTreeSkin(const datagen::Context& context) {
    const char* const names[] = {"group_left", "group_center", "group_right", "group_tr", "group_tr_expanded"};
    const QColor tops[] = {QColor(0xE9, 0xF4, 0xE4), QColor(0xD4, 0xEE, 0xC8)};
    const QColor bottoms[] = {QColor(0xC9, 0xE3, 0xBD), QColor(0xB0, 0xDC, 0x9C)};
    bool ok = true;
    for (int highlighted = 0; highlighted < 2; ++highlighted) {
        const std::string suffix = highlighted ? "_selected" : "";
        auto band = [&](int width) { return VerticalShade(width, 20, tops[highlighted], bottoms[highlighted]); };
        ok = datagen::WriteSkinImage(context, "tree", names[0] + suffix, band(3)) && ok;
        ok = datagen::WriteSkinImage(context, "tree", names[1] + suffix, band(1)) && ok;
        ok = datagen::WriteSkinImage(context, "tree", names[2] + suffix, band(3)) && ok;
        for (int expanded = 0; expanded < 2; ++expanded) {
            QImage mark = band(12);
            QPainter painter(&mark);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x00, 0x5F, 0x2A));
            if (expanded)
                painter.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(10, 7), QPointF(6, 13)}));
            else
                painter.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(9, 10), QPointF(4, 14)}));
            painter.end();
            ok = datagen::WriteSkinImage(context, "tree", names[3 + expanded] + suffix, mark) && ok;
        }
    }
    return ok;
}

}  // namespace

PZ_DATA_GENERATOR(skin_icon_list, DrawIconListSkin);
PZ_DATA_GENERATOR(skin_selected_effects, DrawSelectedEffectsSkin);
PZ_DATA_GENERATOR(skin_play_list, DrawPlayListSkin);
PZ_DATA_GENERATOR(skin_track_bar, DrawTrackBarSkin);
PZ_DATA_GENERATOR(skin_tree, DrawTreeSkin);
