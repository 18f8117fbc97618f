#pragma once
// The look of everything the markup drawer draws: one record of font, colours, background,
// alignment, borders, cell spacing and link, changed by tags and style-sheet rules and put
// back by closing tags. Any thread (plain data); PutIntoEffect on the Dc's thread.
#include <QString>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"

class Dc;
class QFont;

struct MarkupStyle {
    QString name;  // the style name of the tag that pushed it
    int fontSize = 16;  // the LOGFONT height: the character cell in pixels
    int weight = 400;
    int italic = 0;
    int underline = 0;
    int strikeOut = 0;
    int overline = 0;
    QString fontFamily = QStringLiteral("Verdana");
    COLORREF textColour = 0;
    COLORREF backgroundColour = 0xFFFFFF;
    COLORREF borderLightColour = 0;
    COLORREF borderDarkColour = 0;
    COLORREF backgroundMiddleColour = 0xFFFFFF;
    COLORREF backgroundEndColour = 0xFFFFFF;
    int backgroundMode = 1;  // 1 transparent, 2 opaque
    int backgroundEffect = -1;  // -1 none, 0..15 the drawing manager's effects
    QString backgroundImage;
    int horizontalAlignment = 0;  // 0 left, 1 centre, 2 right, 3 justify
    int verticalAlignment = 3;  // 0 top, 1 vcenter, 2 bottom, 3 baseline
    int borderStyle = 0;  // 0 none, 1 solid, 2 dashed, 3 dotted, 4 dash-dot, 5 dash-dot-dot, 6 double
    int borderWidth = 0;
    int width = 0;  // requested cell width
    int height = 0;  // requested cell height
    int textTransform = 0;  // 0 none, 1 upper, 2 lower, 3 capitalize
    int cellPadding = 2;
    int cellSpacing = 0;
    int linkKind = 0;  // 0 none, 1 href, 2 msg
    QString linkTarget;

    // The default style a body starts from; the requested width and height are kept.
    void ResetToDefault();
    // A border width of 0 takes the border style away; another width gives a style-less
    // border the solid style.
    void SetBorderWidth(int pixels);
    // A border style other than none gives a width-less border one pixel.
    void SetBorderStyle(int style);
    // The font of the style (height = font size, DEFAULT_CHARSET, everything else 0).
    LogFont Font() const;
    // Selects the style's font (given as the Qt font made from Font()) and sets background
    // mode, text and background colours.
    void PutIntoEffect(Dc& dc, const QFont& font) const;
};
