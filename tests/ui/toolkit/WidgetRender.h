#pragma once
// Offscreen rendering helpers for widget tests: what a widget paints, as pixels.
#include <functional>

#include <QImage>

#include "platform/paint/ColorRef.h"

class QWidget;
class TextMeasurer;

namespace widgetrender {

// The widget (and its children) painted into a Format_RGB32 image of its size, on a
// background of the given colour. The widget need not be shown. With a measurer, every Dc
// the widgets paint through without one of their own measures and writes text with it (a
// FixedTextMeasurer makes text layout exact).
QImage Render(QWidget& widget, COLORREF background = 0xFFFFFF, const TextMeasurer* measurer = nullptr);

// The colour of a pixel; CLR_INVALID (0xFFFFFFFF) outside the image.
COLORREF ColorAt(const QImage& image, int x, int y);

// Runs the event loop until the condition holds or the time-out passes; true when it held.
bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace widgetrender
