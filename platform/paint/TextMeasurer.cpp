#include "platform/paint/TextMeasurer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>

TextMetrics FontTextMeasurer::Metrics(const QFont& font) const {
    const QFontMetrics metrics(font);
    TextMetrics result;
    result.ascent = metrics.ascent();
    result.descent = metrics.descent();
    result.height = result.ascent + result.descent;
    const int emHeight = font.pixelSize() > 0 ? font.pixelSize() : result.height;
    result.internalLeading = std::max(0, result.height - emHeight);
    result.externalLeading = std::max(0, metrics.leading());
    result.aveCharWidth = metrics.averageCharWidth();
    result.maxCharWidth = metrics.maxWidth();
    return result;
}

int FontTextMeasurer::Width(const QFont& font, const QString& text) const {
    return QFontMetrics(font).horizontalAdvance(text);
}

void FontTextMeasurer::Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const {
    painter.setFont(font);
    painter.drawText(x, top + QFontMetrics(font).ascent(), text);
}

const FontTextMeasurer& FontTextMeasurer::Instance() {
    static const FontTextMeasurer instance;
    return instance;
}
