// The pictures of the Effects tab's panes: the selected-effects pane's frame, the effect
// browser's download cell, the background pane's frame and the panes' buttons.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>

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

// The date and time pane's buttons: a clock face, a digital panel and the eight colours.
bool DrawDateTimeButtons(const datagen::Context& context) {
    bool ok = true;
    auto write = [&](const char* name, unsigned fill) {
        ok = datagen::WriteButtonSkin(context, std::string("dateTimeDlg/") + name,
                                      datagen::FramedButtonSkin(fill, 0x506A88)) && ok;
    };
    write("btn_analog", 0xE8EEF5);
    write("btn_digital", 0xD8E2EE);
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

bool DrawEffectPanePictures(const datagen::Context& context) {
    bool ok = DrawSelectedPaneFrame(context);
    ok = DrawDateTimeButtons(context) && ok;
    ok = DrawBackgroundPanePictures(context) && ok;
    ok = datagen::WriteButtonSkin(context, "snapshotDlg/btn_snapshot", datagen::FramedButtonSkin(0xDCEBC8, 0x5E7E3A)) && ok;
    for (const char* name : {"btn_small", "btn_middle", "btn_large", "btn_clear", "btn_save"})
        ok = datagen::WriteButtonSkin(context, std::string("drawEffectDlg/") + name,
                                      datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
    ok = datagen::WriteSkinImage(context, "iconList", "Donwload more", DownloadPicture()) && ok;
    ok = datagen::WriteButtonSkin(context, "textEffectDlg/btn_clear", datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
    return datagen::WriteButtonSkin(context, "textEffectDlg/btn_font", datagen::FramedButtonSkin(0xE8EEF5, 0x8DA2BA)) && ok;
}

}  // namespace

PZ_DATA_GENERATOR(effect_pane_pictures, DrawEffectPanePictures);
