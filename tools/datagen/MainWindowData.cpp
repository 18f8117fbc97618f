// The main window's own pictures: its background and the frames round the tree and the
// preview, the panes' strips and the tab and add-effect buttons (the icons and the tray
// menu's pictures: TrayData.cpp).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QImage VerticalShade(int width, int height, QColor top, QColor bottom) {
    QImage image = Blank(width, height);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0, top);
    shade.setColorAt(1, bottom);
    painter.fillRect(image.rect(), shade);
    return image;
}

// One side of a frame: `width` x `height` of the fill with the edge line on the given sides.
QImage FramePart(int width, int height, QColor fill, QColor edge, bool left, bool top, bool right, bool bottom) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(edge);
    if (left) painter.drawLine(0, 0, 0, height - 1);
    if (top) painter.drawLine(0, 0, width - 1, 0);
    if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
    if (bottom) painter.drawLine(0, height - 1, width - 1, height - 1);
    return image;
}

// The eight pictures of a frame drawn round a rectangle from outside: the edge line on the
// outer side of each.
bool WriteFrame(const datagen::Context& context, const std::string& prefix, int thickness, QColor fill, QColor edge) {
    const int t = thickness;
    struct Part {
        const char* name;
        int width, height;
        bool left, top, right, bottom;
    } parts[] = {{"topleft", t, t, true, true, false, false},     {"left", t, 1, true, false, false, false},
                 {"bottomleft", t, t, true, false, false, true},  {"top", 1, t, false, true, false, false},
                 {"bottom", 1, t, false, false, false, true},     {"topright", t, t, false, true, true, false},
                 {"right", t, 1, false, false, true, false},      {"bottomright", t, t, false, false, true, true}};
    bool ok = true;
    for (const Part& p : parts)
        ok = datagen::WriteSkinImage(context, "maindlg", prefix + p.name,
                                     FramePart(p.width, p.height, fill, edge, p.left, p.top, p.right, p.bottom)) && ok;
    return ok;
}

// A strip's three pictures: shaded top to bottom, the edge on the outer sides.
bool WriteStrip(const datagen::Context& context, const std::string& strip, int height, QColor top, QColor bottom,
                QColor edge, bool topEdge, bool bottomEdge) {
    auto piece = [&](int width, bool left, bool right) {
        QImage image = VerticalShade(width, height, top, bottom);
        QPainter painter(&image);
        painter.setPen(edge);
        if (left) painter.drawLine(0, 0, 0, height - 1);
        if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
        if (topEdge) painter.drawLine(0, 0, width - 1, 0);
        if (bottomEdge) painter.drawLine(0, height - 1, width - 1, height - 1);
        return image;
    };
    bool ok = datagen::WriteSkinImage(context, "maindlg", strip + "_left", piece(6, true, false));
    ok = datagen::WriteSkinImage(context, "maindlg", strip + "_center", piece(1, false, false)) && ok;
    return datagen::WriteSkinImage(context, "maindlg", strip + "_right", piece(6, false, true)) && ok;
}

bool DrawMainWindowPictures(const datagen::Context& context) {
    bool ok = datagen::WriteSkinImage(context, "maindlg", "bk_top",
                                      VerticalShade(4, 557, QColor(0xEE, 0xF3, 0xF9), QColor(0xD2, 0xDE, 0xEC)));
    ok = WriteFrame(context, "frame_", 4, QColor(0xF7, 0xFA, 0xFD), QColor(0x9F, 0xB4, 0xCC)) && ok;
    ok = WriteFrame(context, "video_pane_", 5, QColor(0x3C, 0x4B, 0x5E), QColor(0x22, 0x2C, 0x38)) && ok;
    const QColor edge(0x9F, 0xB4, 0xCC);
    ok = WriteStrip(context, "playback_pane", 28, QColor(0xDD, 0xE8, 0xF4), QColor(0xC3, 0xD4, 0xE7), edge, true, false) && ok;
    ok = WriteStrip(context, "blank_pane", 143, QColor(0xFB, 0xFD, 0xFF), QColor(0xE7, 0xEE, 0xF6), edge, false, true) && ok;
    return WriteStrip(context, "effects_pane", 170, QColor(0xFB, 0xFD, 0xFF), QColor(0xE4, 0xEC, 0xF5), edge, true, true) && ok;
}

// A tab: grey-blue while not chosen, white with a strong edge while chosen (checked).
datagen::ButtonSkin TabSkin() {
    datagen::ButtonSkin skin = datagen::FramedButtonSkin(0xD6E2EF, 0x8DA2BA);
    const datagen::ButtonSkin chosen = datagen::FramedButtonSkin(0xFFFFFF, 0x4F76A3);
    for (const auto& [name, image] : chosen.parts) skin.parts["checked_" + name] = image;
    return skin;
}

bool DrawMainWindowButtons(const datagen::Context& context) {
    bool ok = datagen::WriteButtonSkin(context, "tab_effects", TabSkin());
    ok = datagen::WriteButtonSkin(context, "tab_sources", TabSkin()) && ok;
    return datagen::WriteButtonSkin(context, "btn_addEffect", datagen::FramedButtonSkin(0xF6D67A, 0xB8912E)) && ok;
}

}  // namespace

PZ_DATA_GENERATOR(main_window_pictures, DrawMainWindowPictures);
PZ_DATA_GENERATOR(main_window_buttons, DrawMainWindowButtons);
