#pragma once
// Writes skins under data/images/: a button skin is a folder with "class.xml" and the part
// pictures it names ("./<property>.png"); other controls' skins are plain folders of PNGs.
#include <map>
#include <string>

#include <QColor>
#include <QImage>

#include "tools/datagen/DataGenerator.h"

namespace datagen {

// A button skin: part pictures by property name ("topleft_normal", "checked_icon_pressed",
// ...) and other properties ("style", "text_normal_style", ...) by name.
struct ButtonSkin {
    std::map<std::string, QImage> parts;
    std::map<std::string, std::string> properties;
};

// data/images/<skinName>/ ("CameraDlg/btn_zoomIn", letter case as given); false on failure.
bool WriteButtonSkin(const Context& context, const std::string& skinName, const ButtonSkin& skin);
// data/images/<skinFolder>/<name>.png.
bool WriteSkinImage(const Context& context, const std::string& skinFolder, const std::string& name,
                    const QImage& image);

// A flat-coloured frame of nine parts around a middle, with a one-pixel border of `edge`,
// for the four states (hover lighter, pressed darker, disabled grey), text styles to match.
ButtonSkin FramedButtonSkin(unsigned fillRgb, unsigned edgeRgb, int corner = 3);

// A transparent picture to draw on.
QImage Blank(int width, int height);
// A picture shaded from `top` to `bottom`.
QImage VerticalShade(int width, int height, QColor top, QColor bottom);
// One side of a frame: `width` x `height` of the fill with the edge line on the given sides.
QImage FramePart(int width, int height, QColor fill, QColor edge, bool left, bool top, bool right, bool bottom);
// The eight pictures "maindlg/<prefix>topleft" .. "<prefix>bottomright" of a frame drawn
// round a rectangle from outside: the edge line on the outer side of each.
bool WriteFrame(const Context& context, const std::string& prefix, int thickness, QColor fill, QColor edge);
// A strip's three pictures "maindlg/<strip>_left", "_center", "_right": shaded top to
// bottom, the edge on the outer sides.
bool WriteStrip(const Context& context, const std::string& strip, int height, QColor top, QColor bottom,
                QColor edge, bool topEdge, bool bottomEdge);

}  // namespace datagen
