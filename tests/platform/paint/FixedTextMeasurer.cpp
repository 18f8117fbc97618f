#include "tests/platform/paint/FixedTextMeasurer.h"

#include <QPainter>
#include <QString>

TextMetrics FixedTextMeasurer::Metrics(const QFont&) const {
    TextMetrics metrics;
    metrics.ascent = ascent_;
    metrics.descent = descent_;
    metrics.height = ascent_ + descent_;
    metrics.aveCharWidth = charWidth_;
    metrics.maxCharWidth = charWidth_;
    return metrics;
}

int FixedTextMeasurer::Width(const QFont&, const QString& text) const {
    return static_cast<int>(text.size()) * charWidth_;
}

void FixedTextMeasurer::Draw(QPainter& painter, const QFont&, int x, int top, const QString& text) const {
    const QColor colour = painter.pen().color();
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u' ') continue;
        painter.fillRect(QRect(x + i * charWidth_, top, charWidth_ - 1, ascent_), colour);
    }
}
