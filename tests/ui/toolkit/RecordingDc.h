#pragma once
// A fixed-metrics memory device context that records every text it writes with its position,
// the selected font and the colours in force, so markup layout can be read back exactly.
// GUI thread.
#include <vector>

#include <QString>

#include "platform/paint/LogFont.h"
#include "tests/platform/paint/FixedMetricsDc.h"

struct DrawnText {
    QString text;
    int x = 0;
    int top = 0;
    LogFont font;
    COLORREF colour = 0;
    int bkMode = 0;
    COLORREF bkColour = 0;
};

class RecordingDc : public FixedMetricsDc {
public:
    RecordingDc(int width, int height, int charWidth = 6, int ascent = 10, int descent = 3);

    std::vector<DrawnText> drawn;
    // Everything written, joined.
    QString Joined() const;
    // The first record whose text is `text`; null when none.
    const DrawnText* Find(const QString& text) const;

private:
    class Recorder : public FixedTextMeasurer {
    public:
        Recorder(RecordingDc& owner, int charWidth, int ascent, int descent)
            : FixedTextMeasurer(charWidth, ascent, descent), owner_(owner) {}
        void Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const override;

    private:
        RecordingDc& owner_;
    };
    Recorder recorder_;
};
