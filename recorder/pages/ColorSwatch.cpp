#include "recorder/pages/ColorSwatch.h"

#include <QPainter>

#include "platform/paint/ColorRef.h"

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = ColorRefToQColor(colour_);
    if (hasFocus()) {
        painter.setPen(Qt::black);
        painter.setBrush(colour);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    } else {
        painter.fillRect(rect(), colour);
    }
}
