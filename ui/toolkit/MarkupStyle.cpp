#include "ui/toolkit/MarkupStyle.h"

#include "platform/paint/Dc.h"

void MarkupStyle::ResetToDefault() {
    MarkupStyle fresh;
    fresh.width = width;
    fresh.height = height;
    *this = std::move(fresh);
}

void MarkupStyle::SetBorderWidth(int pixels) {
    borderWidth = pixels;
    if (borderWidth == 0) borderStyle = 0;
    else if (borderStyle == 0) borderStyle = 1;
}

void MarkupStyle::SetBorderStyle(int style) {
    borderStyle = style;
    if (borderStyle != 0 && borderWidth == 0) borderWidth = 1;
}

LogFont MarkupStyle::Font() const {
    LogFont font;
    font.height = fontSize;
    font.weight = weight;
    font.italic = italic != 0;
    font.underline = underline != 0;
    font.strikeOut = strikeOut != 0;
    font.charSet = 1;
    font.SetFaceName(fontFamily.toStdString());
    return font;
}

void MarkupStyle::PutIntoEffect(Dc& dc, const QFont& font) const {
    dc.SelectFont(Font(), font);
    dc.SetBkMode(backgroundMode == 2 ? OPAQUE : TRANSPARENT);
    dc.SetTextColor(textColour);
    dc.SetBkColor(backgroundColour);
}
