#include "tests/ui/toolkit/WidgetRender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <optional>

#include "platform/paint/ScopedTextMeasurer.h"
#include "tests/common/TestSupport.h"

namespace widgetrender {

QImage Render(QWidget& widget, COLORREF background, const TextMeasurer* measurer) {
    std::optional<ScopedTextMeasurer> fixedText;
    if (measurer) fixedText.emplace(*measurer);
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(ColorRefToQColor(background));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

COLORREF ColorAt(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0xFFFFFFFF;
    return PixelToColorRef(image.pixel(x, y));
}

bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > testsupport::Scaled(std::chrono::milliseconds(timeoutMs)).count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace widgetrender
