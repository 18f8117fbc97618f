// The file panes' and the playlist pane's pictures: the "videoSource" buttons (transport
// glyphs on framed buttons, a checked look for the check buttons, text buttons for opening,
// snapshots and the playlist's file commands) and the lower strips of the recent-files and
// playlist panes.
#include <functional>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "tools/datagen/DataGenerator.h"
#include "tools/datagen/SkinWriter.h"

namespace {

using Glyph = std::function<void(QPainter&, QColor)>;


QImage GlyphImage(const Glyph& glyph, QColor colour) {
    QImage image = datagen::Blank(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    glyph(painter, colour);
    return image;
}

void Play(QPainter& p, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
}

void Stop(QPainter& p, QColor c) { p.fillRect(QRectF(3.5, 3.5, 9, 9), c); }

void Step(QPainter& p, QColor c, bool forward) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    if (forward) {
        p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(10, 8), QPointF(3, 13)}));
        p.fillRect(QRectF(10.5, 3, 2.5, 10), c);
    } else {
        p.drawPolygon(QPolygonF({QPointF(13, 3), QPointF(6, 8), QPointF(13, 13)}));
        p.fillRect(QRectF(3, 3, 2.5, 10), c);
    }
}

void Loop(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4.5, 11, 7), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(9, 2), QPointF(12, 4.5), QPointF(9, 7)}));
}

void Shuffle(QPainter& p, QColor c) {
    p.setPen(QPen(c, 1.6));
    p.drawLine(QPointF(2, 4), QPointF(12, 12));
    p.drawLine(QPointF(2, 12), QPointF(12, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(11, 2), QPointF(14.5, 3.5), QPointF(12.5, 6.5)}));
    p.drawPolygon(QPolygonF({QPointF(11, 14), QPointF(14.5, 12.5), QPointF(12.5, 9.5)}));
}

void Open(QPainter& p, QColor c) {
    p.setPen(QPen(c.darker(130), 1));
    p.setBrush(c);
    QPainterPath folder;
    folder.moveTo(2, 4);
    folder.lineTo(6, 4);
    folder.lineTo(7.5, 5.5);
    folder.lineTo(14, 5.5);
    folder.lineTo(14, 13);
    folder.lineTo(2, 13);
    folder.closeSubpath();
    p.drawPath(folder);
}

void Mute(QPainter& p, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2.5), QPointF(9, 13.5), QPointF(5, 10),
                             QPointF(2, 10)}));
    p.setPen(QPen(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8, 4.5, 5, 7), -60 * 16, 120 * 16);
}

// A framed button with a glyph in the four states; check buttons get a pressed-in checked look.
datagen::ButtonSkin GlyphSkin(const Glyph& glyph, bool checkable) {
    datagen::ButtonSkin skin = datagen::FramedButtonSkin(0xE6EEF7, 0x8DA2BA);
    static const char* const states[] = {"normal", "hover", "pressed", "disabled"};
    const QColor colours[] = {QColor(0x2F, 0x4F, 0x73), QColor(0x1F, 0x6F, 0xB3), QColor(0x17, 0x3A, 0x5E),
                              QColor(0xA8, 0xA8, 0xA8)};
    for (int state = 0; state < 4; ++state)
        skin.parts[std::string("icon_") + states[state]] = GlyphImage(glyph, colours[state]);
    if (checkable) {
        const datagen::ButtonSkin checked = datagen::FramedButtonSkin(0xBFD6EE, 0x3F6A99);
        for (const auto& [name, image] : checked.parts) skin.parts["checked_" + name] = image;
        const QColor lit(0x0F, 0x7A, 0x3A);
        for (int state = 0; state < 4; ++state)
            skin.parts[std::string("checked_icon_") + states[state]] = GlyphImage(glyph, state == 3 ? colours[3] : lit);
    }
    skin.properties["style"] = "icon";
    return skin;
}

bool DrawVideoSourceButtons(const datagen::Context& context) {
    struct GlyphButton {
        const char* name;
        Glyph glyph;
        bool checkable;
    };
    const GlyphButton glyphs[] = {
        {"btn_play", Play, true},
        {"btn_stop", Stop, false},
        {"btn_prev", [](QPainter& p, QColor c) { Step(p, c, false); }, false},
        {"btn_next", [](QPainter& p, QColor c) { Step(p, c, true); }, false},
        {"btn_loop", Loop, true},
        {"btn_shuffle", Shuffle, true},
        {"btn_open", Open, false},
        {"btn_mute", Mute, true},
    };
    bool ok = true;
    for (const GlyphButton& button : glyphs)
        ok = datagen::WriteButtonSkin(context, std::string("videoSource/") + button.name,
                                      GlyphSkin(button.glyph, button.checkable)) && ok;
    for (const char* name : {"btn_openRecent", "btn_openStillImage", "btn_snapshot", "btn_save", "btn_playlist"})
        ok = datagen::WriteButtonSkin(context, std::string("videoSource/") + name,
                                      datagen::FramedButtonSkin(0xF3F7FB, 0x8DA2BA)) && ok;
    return ok;
}

// The lower strips: the recent files' light panel, and the playlist's with its button column
// on the left, a border, then the list's area.
bool DrawPaneStrips(const datagen::Context& context) {
    const int height = 142;
    const QColor top(0xFB, 0xFD, 0xFF), bottom(0xE7, 0xEE, 0xF6), edge(0x9F, 0xB4, 0xCC);
    auto stripPart = [&](int width, QColor from, QColor to, bool left, bool right) {
        QImage image = datagen::VerticalShade(width, height, from, to);
        QPainter painter(&image);
        painter.setPen(edge);
        painter.drawLine(0, height - 1, width - 1, height - 1);
        if (left) painter.drawLine(0, 0, 0, height - 1);
        if (right) painter.drawLine(width - 1, 0, width - 1, height - 1);
        return image;
    };
    bool ok = datagen::WriteSkinImage(context, "maindlg", "recent_pane_left", stripPart(6, top, bottom, true, false));
    ok = datagen::WriteSkinImage(context, "maindlg", "recent_pane_center", stripPart(1, top, bottom, false, false)) && ok;
    ok = datagen::WriteSkinImage(context, "maindlg", "recent_pane_right", stripPart(6, top, bottom, false, true)) && ok;
    const QColor columnTop(0xEE, 0xF3, 0xF9), columnBottom(0xD9, 0xE3, 0xEF);
    ok = datagen::WriteSkinImage(context, "maindlg", "playlist_pane_left", stripPart(6, columnTop, columnBottom, true, false)) && ok;
    ok = datagen::WriteSkinImage(context, "maindlg", "playlist_pane_center_left",
                                 stripPart(1, columnTop, columnBottom, false, false)) && ok;
    ok = datagen::WriteSkinImage(context, "maindlg", "playlist_pane_center_border",
                                 stripPart(2, edge, edge, false, false)) && ok;
    ok = datagen::WriteSkinImage(context, "maindlg", "playlist_pane_center_right",
                                 stripPart(1, top, bottom, false, false)) && ok;
    return datagen::WriteSkinImage(context, "maindlg", "playlist_pane_right", stripPart(6, top, bottom, false, true)) && ok;
}

}  // namespace

PZ_DATA_GENERATOR(video_source_buttons, DrawVideoSourceButtons);
PZ_DATA_GENERATOR(media_pane_strips, DrawPaneStrips);
