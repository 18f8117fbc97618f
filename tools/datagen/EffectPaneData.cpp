// The pictures of the Effects tab's panes: the selected-effects pane's frame, the effect
// browser's download cell, the background pane's frame, the snapshot wizard's frame and the
// panes' buttons.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <functional>
#include <string>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

const QColor kPaneFill(0xF7, 0xFA, 0xFD);
const QColor kPaneEdge(0x9F, 0xB4, 0xCC);

// One piece of a six-pixel frame with the edge on the named sides.
QImage BorderPiece(int width, int height, bool left, bool top, bool right, bool bottom) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kPaneFill);
    QPainter painter(&image);
    painter.setPen(kPaneEdge);
    if (left) painter.drawLine(0, 0, 0, height - 1);
    if (top) painter.drawLine(0, 0, width - 1, 0);
    if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
    if (bottom) painter.drawLine(0, height - 1, width - 1, height - 1);
    return image;
}

bool DrawSelectedPaneFrame(const datagen::Context& context) {
    constexpr int t = 6;
    struct Piece {
        const char* name;
        int width, height;
        bool left, top, right, bottom;
    } pieces[] = {{"topleft", t, t, true, true, false, false},    {"left", t, 1, true, false, false, false},
                  {"bottomleft", t, t, true, false, false, true}, {"top", 1, t, false, true, false, false},
                  {"bottom", 1, t, false, false, false, true},    {"topright", t, t, false, true, true, false},
                  {"right", t, 1, false, false, true, false},     {"bottomright", t, t, false, false, true, true}};
    bool ok = true;
    for (const Piece& p : pieces)
        ok = datagen::WriteSkinImage(context, "maindlg", std::string("selected_pane_") + p.name,
                                     BorderPiece(p.width, p.height, p.left, p.top, p.right, p.bottom)) && ok;
    return ok;
}

// The download cell's picture: a green arrow into a tray and "More effects".
QImage DownloadPicture() {
    QImage image(107, 54, QImage::Format_ARGB32);
    image.fill(QColor(0xFF, 0xFF, 0xFF));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0xA0, 0x4E));
    painter.drawRect(47, 4, 13, 16);
    painter.drawPolygon(QPolygon({QPoint(38, 20), QPoint(69, 20), QPoint(53, 34)}));
    painter.setPen(QPen(QColor(0x50, 0x6A, 0x88), 2));
    painter.drawPolyline(QPolygon({QPoint(33, 28), QPoint(33, 37), QPoint(74, 37), QPoint(74, 28)}));
    QFont font("Verdana");
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 39, 107, 14), Qt::AlignCenter, "More effects");
    return image;
}

using IconDrawer = std::function<void(QPainter& painter, int size, QColor ink)>;

// A framed check button showing a drawn icon, its checked face darker.
datagen::ButtonSkin IconButtonSkin(unsigned fill, int iconSize, const IconDrawer& draw) {
    datagen::ButtonSkin skin = datagen::FramedButtonSkin(fill, 0x506A88);
    for (const auto& [name, image] : datagen::FramedButtonSkin(0xB9CDE6, 0x2F4E78).parts) skin.parts["checked_" + name] = image;
    skin.properties["style"] = "icon";
    const char* const states[] = {"normal", "hover", "pressed", "disabled"};
    for (int state = 0; state < 4; ++state) {
        QImage icon(iconSize, iconSize, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, iconSize, state == 3 ? QColor(0xA8, 0xA8, 0xA8) : QColor(0x2B, 0x3E, 0x58));
        painter.end();
        skin.parts[std::string("icon_") + states[state]] = icon;
        skin.parts[std::string("checked_icon_") + states[state]] = icon;
    }
    return skin;
}

void ClockFace(QPainter& painter, int size, QColor ink) {
    const QPointF centre(size / 2.0, size / 2.0);
    painter.setPen(QPen(ink, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, size * 0.45, size * 0.45);
    painter.drawLine(centre, centre + QPointF(0, -size * 0.32));
    painter.drawLine(centre, centre + QPointF(size * 0.22, 0));
}

void DigitalPanel(QPainter& painter, int size, QColor ink) {
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(QColor(0x1E, 0x2A, 0x38));
    painter.drawRoundedRect(QRectF(1, size * 0.25, size - 2, size * 0.5), 3, 3);
    QFont font("Verdana");
    font.setPixelSize(size * 0.3);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x7C, 0xE0, 0x8A));
    painter.drawText(QRectF(1, size * 0.25, size - 2, size * 0.5), Qt::AlignCenter, "12:00");
}

// The drawing pane's size buttons: a dot of the brush's size.
IconDrawer Dot(double radius) {
    return [radius](QPainter& painter, int size, QColor ink) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), radius, radius);
    };
}

// The date and time pane's buttons: a clock face, a digital panel and the eight colours.
bool DrawDateTimeButtons(const datagen::Context& context) {
    bool ok = datagen::WriteButtonSkin(context, "dateTimeDlg/btn_analog", IconButtonSkin(0xE8EEF5, 30, ClockFace));
    ok = datagen::WriteButtonSkin(context, "dateTimeDlg/btn_digital", IconButtonSkin(0xD8E2EE, 32, DigitalPanel)) && ok;
    auto write = [&](const char* name, unsigned fill) {
        ok = datagen::WriteButtonSkin(context, std::string("dateTimeDlg/") + name,
                                      datagen::FramedButtonSkin(fill, 0x506A88)) && ok;
    };
    const std::pair<const char*, unsigned> colours[] = {
        {"btn_blueBtn", 0x78A0DC}, {"btn_yellow", 0xF0D26E}, {"btn_green", 0x82C878}, {"btn_violet", 0xC88CDC},
        {"btn_pink", 0xF096BE},    {"btn_orange", 0xF5AA5A}, {"btn_white", 0xF5F5F5}, {"btn_blackBtn", 0x282828}};
    for (const auto& [name, fill] : colours) write(name, fill);
    return ok;
}

// The background pane's two framed sections (their own tops, shared sides and bottom) and
// its snapshot button.
bool DrawBackgroundPanePictures(const datagen::Context& context) {
    constexpr int t = 6;
    const std::string folder = "backgroundControl/background";
    bool ok = true;
    for (const char* section : {"first", "second"}) {
        const std::string s = section;
        ok = datagen::WriteSkinImage(context, folder, "topleft_" + s, BorderPiece(t, t, true, true, false, false)) && ok;
        ok = datagen::WriteSkinImage(context, folder, "top_" + s, BorderPiece(1, t, false, true, false, false)) && ok;
        ok = datagen::WriteSkinImage(context, folder, "topright_" + s, BorderPiece(t, t, false, true, true, false)) && ok;
    }
    ok = datagen::WriteSkinImage(context, folder, "left", BorderPiece(t, 1, true, false, false, false)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "bottomleft", BorderPiece(t, t, true, false, false, true)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "bottom", BorderPiece(1, t, false, false, false, true)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "right", BorderPiece(t, 1, false, false, true, false)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "bottomright", BorderPiece(t, t, false, false, true, true)) && ok;
    return datagen::WriteButtonSkin(context, "backgroundControl/btn_snapshot",
                                    datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
}

// The snapshot wizard's backdrop (a light sky above, the buttons' strip below), the text
// panel's frame and the frame round the video. The dialog stretches "top" to its height above
// "bottom", and places the video frame by that stretch: 380 rows fit it round the video area.
bool DrawSnapshotWizardPictures(const datagen::Context& context) {
    constexpr int t = 6, v = 12;
    const std::string folder = "snapshotDlg/background";
    bool ok = datagen::WriteSkinImage(context, folder, "top", datagen::VerticalShade(444, 380, QColor(0xEA, 0xF2, 0xFB), kPaneFill));
    ok = datagen::WriteSkinImage(context, folder, "bottom", datagen::VerticalShade(444, 48, QColor(0xDD, 0xE6, 0xF0), QColor(0xC8, 0xD5, 0xE4))) && ok;
    ok = datagen::WriteSkinImage(context, folder, "frame_left", BorderPiece(t, 52, true, true, false, true)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "frame_center", BorderPiece(1, 52, false, true, false, true)) && ok;
    ok = datagen::WriteSkinImage(context, folder, "frame_right", BorderPiece(t, 52, false, true, true, true)) && ok;
    // The video frame: a dark edge round a black inside, which the preview covers.
    auto videoPiece = [](int width, int height, bool left, bool top, bool right, bool bottom) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(0x3C, 0x4E, 0x66));
        QPainter painter(&image);
        painter.fillRect(QRect(left ? 3 : 0, top ? 3 : 0, width - (left ? 3 : 0) - (right ? 3 : 0),
                               height - (top ? 3 : 0) - (bottom ? 3 : 0)),
                         Qt::black);
        return image;
    };
    const struct {
        const char* name;
        int width, height;
        bool left, top, right, bottom;
    } pieces[] = {{"videoframe_topleft", v, v, true, true, false, false},  {"videoframe_top", 1, v, false, true, false, false},
                  {"videoframe_topright", v, v, false, true, true, false}, {"videoframe_left", v, 1, true, false, false, false},
                  {"videoframe_right", v, 1, false, false, true, false},   {"videoframe_bottomleft", v, v, true, false, false, true},
                  {"videoframe_bottom", 1, v, false, false, false, true},  {"videoframe_bottomright", v, v, false, false, true, true}};
    for (const auto& p : pieces)
        ok = datagen::WriteSkinImage(context, folder, p.name, videoPiece(p.width, p.height, p.left, p.top, p.right, p.bottom)) && ok;
    return ok;
}

bool DrawEffectPanePictures(const datagen::Context& context) {
    bool ok = DrawSelectedPaneFrame(context);
    ok = DrawDateTimeButtons(context) && ok;
    ok = DrawBackgroundPanePictures(context) && ok;
    ok = DrawSnapshotWizardPictures(context) && ok;
    ok = datagen::WriteButtonSkin(context, "snapshotDlg/btn_snapshot", datagen::FramedButtonSkin(0xDCEBC8, 0x5E7E3A)) && ok;
    const std::pair<const char*, double> sizes[] = {{"btn_small", 2.5}, {"btn_middle", 5}, {"btn_large", 9}};
    for (const auto& [name, radius] : sizes)
        ok = datagen::WriteButtonSkin(context, std::string("drawEffectDlg/") + name, IconButtonSkin(0xE8EEF5, 30, Dot(radius))) && ok;
    for (const char* name : {"btn_clear", "btn_save"})
        ok = datagen::WriteButtonSkin(context, std::string("drawEffectDlg/") + name,
                                      datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
    ok = datagen::WriteSkinImage(context, "iconList", "Donwload more", DownloadPicture()) && ok;
    ok = datagen::WriteButtonSkin(context, "textEffectDlg/btn_clear", datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
    return datagen::WriteButtonSkin(context, "textEffectDlg/btn_font", datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
}

}  // namespace

PZ_DATA_GENERATOR(effect_pane_pictures, DrawEffectPanePictures);
