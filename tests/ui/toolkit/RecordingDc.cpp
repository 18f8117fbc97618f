#include "tests/ui/toolkit/RecordingDc.h"

RecordingDc::RecordingDc(int width, int height, int charWidth, int ascent, int descent)
    : FixedMetricsDc(width, height, charWidth, ascent, descent), recorder_(*this, charWidth, ascent, descent) {
    SetTextMeasurer(&recorder_);
}

void RecordingDc::Recorder::Draw(QPainter& painter, const QFont& font, int x, int top, const QString& text) const {
    owner_.drawn.push_back(DrawnText{text, x, top, owner_.GetFont(), owner_.GetTextColor(), owner_.GetBkMode(),
                                     owner_.GetBkColor()});
    FixedTextMeasurer::Draw(painter, font, x, top, text);
}

QString RecordingDc::Joined() const {
    QString all;
    for (const DrawnText& text : drawn) all += text.text;
    return all;
}

const DrawnText* RecordingDc::Find(const QString& text) const {
    for (const DrawnText& record : drawn)
        if (record.text == text) return &record;
    return nullptr;
}
