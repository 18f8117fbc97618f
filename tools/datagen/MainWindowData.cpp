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

bool DrawMainWindowPictures(const datagen::Context& context) {
    bool ok = datagen::WriteSkinImage(context, "maindlg", "bk_top",
                                      datagen::VerticalShade(4, 557, QColor(0xEE, 0xF3, 0xF9), QColor(0xD2, 0xDE, 0xEC)));
    ok = datagen::WriteFrame(context, "frame_", 4, QColor(0xF7, 0xFA, 0xFD), QColor(0x9F, 0xB4, 0xCC)) && ok;
    ok = datagen::WriteFrame(context, "video_pane_", 5, QColor(0x3C, 0x4B, 0x5E), QColor(0x22, 0x2C, 0x38)) && ok;
    const QColor edge(0x9F, 0xB4, 0xCC);
    ok = datagen::WriteStrip(context, "playback_pane", 28, QColor(0xDD, 0xE8, 0xF4), QColor(0xC3, 0xD4, 0xE7), edge, true, false) && ok;
    ok = datagen::WriteStrip(context, "blank_pane", 143, QColor(0xFB, 0xFD, 0xFF), QColor(0xE7, 0xEE, 0xF6), edge, false, true) && ok;
    return datagen::WriteStrip(context, "effects_pane", 170, QColor(0xFB, 0xFD, 0xFF), QColor(0xE4, 0xEC, 0xF5), edge, true, true) && ok;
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
