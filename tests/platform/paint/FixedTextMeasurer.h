#pragma once
// A text measurer with fixed metrics for tests: every character is charWidth pixels wide,
// the cell is ascent + descent high, whatever the font. Drawing paints each character that
// is not a space as a solid block (charWidth - 1) x ascent at its cell's top-left, so text
// positions can be read back from pixels.
#include "platform/paint/TextMeasurer.h"

class FixedTextMeasurer : public TextMeasurer {
public:
    FixedTextMeasurer(int charWidth = 6, int ascent = 10, int descent = 3)
        : charWidth_(charWidth), ascent_(ascent), descent_(descent) {}

    TextMetrics Metrics(const QFont& font) const override;
    int Width(const QFont& font, const QString& text) const override;
    void Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const override;

    int CharWidth() const { return charWidth_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int Height() const { return ascent_ + descent_; }

private:
    int charWidth_;
    int ascent_;
    int descent_;
};
