#include "platform/paint/ColorRef.h"

#include <QColor>

QColor ColorRefToQColor(COLORREF colour) {
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF QColorToColorRef(const QColor& colour) {
    return RGB(colour.red(), colour.green(), colour.blue());
}
