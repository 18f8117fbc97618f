// The skins of the live source panes: the camera, desktop, colour and picture-in-picture
// panes' buttons, the selector's "button", and the "nothing_pane" and "color_pane" pictures.
#include <functional>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

constexpr unsigned kFill = 0xF2F4F7;
constexpr unsigned kEdge = 0x8DA2BA;
constexpr unsigned kCheckedFill = 0xBFD8F2;
constexpr unsigned kCheckedEdge = 0x3A6EA5;
const QColor kInk(0x2F, 0x4A, 0x66);

using Glyph = std::function<void(QPainter&, int size)>;

QImage DrawGlyph(int size, const Glyph& draw, QColor ink) {
    QImage image = datagen::Blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.4));
    painter.setBrush(ink);
    draw(painter, size);
    return image;
}

// A framed button; a check button has a darker checked face; a glyph makes it an icon button.
datagen::ButtonSkin Skin(bool check, const Glyph& glyph = {}, int glyphSize = 0) {
    datagen::ButtonSkin skin = datagen::FramedButtonSkin(kFill, kEdge);
    if (check)
        for (const auto& [name, image] : datagen::FramedButtonSkin(kCheckedFill, kCheckedEdge).parts)
            skin.parts["checked_" + name] = image;
    if (!glyph) return skin;
    skin.properties["style"] = "icon";
    const char* states[] = {"normal", "hover", "pressed", "disabled"};
    for (int state = 0; state < 4; ++state) {
        const QColor ink = state == 3 ? QColor(0xA8, 0xA8, 0xA8) : state == 1 ? kInk.lighter(140) : kInk;
        const QImage icon = DrawGlyph(glyphSize, glyph, ink);
        skin.parts[std::string("icon_") + states[state]] = icon;
        if (check) skin.parts[std::string("checked_icon_") + states[state]] = icon;
    }
    return skin;
}

void Triangle(QPainter& painter, QPointF a, QPointF b, QPointF c) { painter.drawPolygon(QPolygonF({a, b, c})); }

const Glyph kLeft = [](QPainter& p, int s) { Triangle(p, {s * 0.25, s * 0.5}, {s * 0.75, s * 0.2}, {s * 0.75, s * 0.8}); };
const Glyph kRight = [](QPainter& p, int s) { Triangle(p, {s * 0.75, s * 0.5}, {s * 0.25, s * 0.2}, {s * 0.25, s * 0.8}); };
const Glyph kUp = [](QPainter& p, int s) { Triangle(p, {s * 0.5, s * 0.2}, {s * 0.2, s * 0.75}, {s * 0.8, s * 0.75}); };
const Glyph kDown = [](QPainter& p, int s) { Triangle(p, {s * 0.5, s * 0.8}, {s * 0.2, s * 0.25}, {s * 0.8, s * 0.25}); };
const Glyph kDot = [](QPainter& p, int s) { p.drawEllipse(QPointF(s / 2.0, s / 2.0), s * 0.22, s * 0.22); };
const Glyph kMinus = [](QPainter& p, int s) { p.drawRect(QRectF(s * 0.2, s * 0.43, s * 0.6, s * 0.14)); };
const Glyph kPlus = [](QPainter& p, int s) {
    p.drawRect(QRectF(s * 0.2, s * 0.43, s * 0.6, s * 0.14));
    p.drawRect(QRectF(s * 0.43, s * 0.2, s * 0.14, s * 0.6));
};

Glyph Letter(const char* text, QColor colour) {
    return [text, colour](QPainter& p, int s) {
        QFont font("DejaVu Sans");
        font.setPixelSize(s - 4);
        font.setBold(true);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, text);
    };
}

Glyph Swatch(QColor colour) {
    return [colour](QPainter& p, int s) {
        p.setBrush(colour);
        p.setPen(colour.darker(150));
        p.drawEllipse(QPointF(s / 2.0, s / 2.0), s * 0.3, s * 0.3);
    };
}

// Two triangles facing each other across a dashed mirror line, across or along.
Glyph Flip(bool vertical) {
    return [vertical](QPainter& p, int s) {
        p.save();
        if (vertical) {
            p.translate(s / 2.0, s / 2.0);
            p.rotate(90);
            p.translate(-s / 2.0, -s / 2.0);
        }
        Triangle(p, {s * 0.45, s * 0.2}, {s * 0.45, s * 0.8}, {s * 0.12, s * 0.8});
        p.setBrush(Qt::NoBrush);
        Triangle(p, {s * 0.55, s * 0.2}, {s * 0.55, s * 0.8}, {s * 0.88, s * 0.8});
        p.restore();
    };
}

// A three-quarter arc with its arrow head, turning left or right.
Glyph Rotate(bool right) {
    return [right](QPainter& p, int s) {
        const QRectF ring(s * 0.22, s * 0.22, s * 0.56, s * 0.56);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(p.pen().color(), 2.0));
        p.drawArc(ring, right ? 90 * 16 : 0, 270 * 16);
        p.setBrush(p.pen().color());
        p.setPen(Qt::NoPen);
        const double y = s * 0.22;
        if (right) Triangle(p, {s * 0.5, y - 4}, {s * 0.5, y + 4}, {s * 0.5 + 5, y});
        else Triangle(p, {s * 0.5, y - 4}, {s * 0.5, y + 4}, {s * 0.5 - 5, y});
    };
}

const Glyph kSingle = [](QPainter& p, int s) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s * 0.15, s * 0.25, s * 0.7, s * 0.5));
};
const Glyph kPictureInPicture = [](QPainter& p, int s) {
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(s * 0.15, s * 0.25, s * 0.7, s * 0.5));
    p.setBrush(p.pen().color());
    p.drawRect(QRectF(s * 0.15, s * 0.5, s * 0.35, s * 0.25));
};
const Glyph kPauseBars = [](QPainter& p, int s) {
    p.drawRect(QRectF(s * 0.3, s * 0.25, s * 0.13, s * 0.5));
    p.drawRect(QRectF(s * 0.57, s * 0.25, s * 0.13, s * 0.5));
};

const QColor kPaneEdge(0x9F, 0xB4, 0xCC);

// The lower band of the camera and desktop panes, filling the slot below "playback_pane".
bool DrawNothingPane(const datagen::Context& context) {
    return datagen::WriteStrip(context, "nothing_pane", 142, QColor(0xF7, 0xF9, 0xFC), QColor(0xE2, 0xE9, 0xF1),
                               kPaneEdge, false, true);
}

// The colour pane's border round its white inside.
bool DrawColorPane(const datagen::Context& context) {
    return datagen::WriteFrame(context, "color_pane_", 6, QColor(0xF7, 0xFA, 0xFD), kPaneEdge);
}

bool DrawCameraSkins(const datagen::Context& context) {
    const std::pair<const char*, datagen::ButtonSkin> skins[] = {
        {"CameraDlg/btn_properties", Skin(false)},     {"CameraDlg/btn_grayButton", Skin(false)},
        {"CameraDlg/btn_zoomOut", Skin(false, kMinus, 12)}, {"CameraDlg/btn_zoomIn", Skin(false, kPlus, 12)},
        {"CameraDlg/btn_left", Skin(false, kLeft, 10)},  {"CameraDlg/btn_right", Skin(false, kRight, 10)},
        {"CameraDlg/btn_up", Skin(false, kUp, 10)},      {"CameraDlg/btn_down", Skin(false, kDown, 10)},
        {"CameraDlg/btn_center", Skin(false, kDot, 12)}, {"button", Skin(false)},
    };
    bool ok = true;
    for (const auto& [name, skin] : skins) ok = datagen::WriteButtonSkin(context, name, skin) && ok;
    return ok;
}

bool DrawDesktopSkins(const datagen::Context& context) {
    bool ok = true;
    for (const char* name : {"DesktopDlg/btn_entire_desktop", "DesktopDlg/btn_part_desktop", "DesktopDlg/btn_castom_desktop"})
        ok = datagen::WriteButtonSkin(context, name, Skin(true)) && ok;
    return ok;
}

bool DrawColorSkins(const datagen::Context& context) {
    const std::pair<const char*, datagen::ButtonSkin> skins[] = {
        {"colorControls/btn_grayButton", Skin(true)},
        {"colorControls/btn_brightness", Skin(false, Letter("B", kInk), 13)},
        {"colorControls/btn_contrast", Skin(false, Letter("C", kInk), 13)},
        {"colorControls/btn_saturation", Skin(false, Letter("S", kInk), 13)},
        {"colorControls/btn_red", Skin(false, Swatch(QColor(0xD0, 0x30, 0x30)), 13)},
        {"colorControls/btn_green", Skin(false, Swatch(QColor(0x30, 0xA0, 0x40)), 13)},
        {"colorControls/btn_blue", Skin(false, Swatch(QColor(0x30, 0x60, 0xD0)), 13)},
        {"btn_fliphorz", Skin(true, Flip(false), 20)},
        {"btn_flipvert", Skin(true, Flip(true), 20)},
        {"btn_rotate_left", Skin(false, Rotate(false), 20)},
        {"btn_rotate_right", Skin(false, Rotate(true), 20)},
    };
    bool ok = true;
    for (const auto& [name, skin] : skins) ok = datagen::WriteButtonSkin(context, name, skin) && ok;
    return ok;
}

bool DrawPnPSkins(const datagen::Context& context) {
    const std::pair<const char*, datagen::ButtonSkin> skins[] = {
        {"pnpDlg/btn_single", Skin(true, kSingle, 24)},
        {"pnpDlg/btn_pnp", Skin(true, kPictureInPicture, 24)},
        {"pnpDlg/btn_pause", Skin(true, kPauseBars, 20)},
        {"pnpDlg/btn_rec", Skin(true)},
    };
    bool ok = true;
    for (const auto& [name, skin] : skins) ok = datagen::WriteButtonSkin(context, name, skin) && ok;
    ok = datagen::WriteSkinImage(context, "pnpDlg", "background", datagen::VerticalShade(4, 29, QColor(0xF4, 0xF6, 0xF9), QColor(0xD9, 0xDF, 0xE7))) && ok;
    QImage border(1, 29, QImage::Format_ARGB32);
    border.fill(QColor(0xA9, 0xB6, 0xC6));
    return datagen::WriteSkinImage(context, "pnpDlg", "border", border) && ok;
}

}  // namespace

PZ_DATA_GENERATOR(live_pane_nothing_pane, DrawNothingPane);
PZ_DATA_GENERATOR(live_pane_color_pane, DrawColorPane);
PZ_DATA_GENERATOR(live_pane_camera_skins, DrawCameraSkins);
PZ_DATA_GENERATOR(live_pane_desktop_skins, DrawDesktopSkins);
PZ_DATA_GENERATOR(live_pane_color_skins, DrawColorSkins);
PZ_DATA_GENERATOR(live_pane_pnp_skins, DrawPnPSkins);
