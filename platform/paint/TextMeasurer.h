#pragma once
// How a Dc measures and writes text. The default measures with the selected font; tests put
// a fixed-metrics measurer in its place so that text layout can be checked to the pixel.
// GUI thread.
#include "platform/paint/TextMetrics.h"

class QFont;
class QPainter;
class QString;

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextMetrics Metrics(const QFont& font) const = 0;
    // The advance of the text, in pixels.
    virtual int Width(const QFont& font, const QString& text) const = 0;
    // Writes the text with its cell's top-left corner at (x, top) in the painter's pen colour.
    virtual void Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const = 0;
};

// The measurer over the font itself (QFontMetrics and QPainter::drawText).
class FontTextMeasurer : public TextMeasurer {
public:
    TextMetrics Metrics(const QFont& font) const override;
    int Width(const QFont& font, const QString& text) const override;
    void Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const override;

    // The process-wide instance, the default measurer of every Dc (ScopedTextMeasurer).
    static const FontTextMeasurer& Instance();
};
