// The markup drawer on arbitrary text: measured, painted, and hovered, with no crash, no
// hang and bounded sizes. The first byte picks the drawer's settings; the rest is the markup
// as UTF-8. Text is measured with fixed metrics, so runs are fast and repeatable; the
// program brings its own offscreen application.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/paint/MemoryDc.h"
#include "platform/paint/TextMeasurer.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/Icon.h"
#include "ui/toolkit/StringTable.h"

namespace {

class FixedMeasurer : public TextMeasurer {
public:
    TextMetrics Metrics(const QFont&) const override {
        TextMetrics metrics;
        metrics.ascent = 11;
        metrics.descent = 3;
        metrics.height = 14;
        metrics.aveCharWidth = metrics.maxCharWidth = 7;
        return metrics;
    }
    int Width(const QFont&, const QString& text) const override { return static_cast<int>(text.size()) * 7; }
    void Draw(QPainter& painter, const QFont&, int x, int top, const QString& text) const override {
        painter.fillRect(QRect(x, top, static_cast<int>(text.size()) * 7, 11), painter.pen().color());
    }
};

QImage Picture(int width, int height, uint32_t pixel) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(pixel);
    return image;
}

void StartApplication() {
    static bool started = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "markup_fuzz";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        StringTable::Register(1, QStringLiteral("a string <b>not a tag</b>"));
        return true;
    }();
    (void)started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartApplication();
    if (size == 0) return 0;
    const uint8_t settings = data[0];
    const QString markup = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    static const FixedMeasurer measurer;
    CPPHtmlDrawer drawer;
    drawer.SetMaxWidth((settings & 1) ? (settings >> 2) * 4 : 0);
    drawer.SetEnabled((settings & 2) == 0);
    drawer.RegisterImage(1, Picture(8, 6, 0xFFFF0000u));
    drawer.RegisterImage(3, Picture(40, 8, 0x8000FF00u));
    drawer.RegisterIcon(2, Icon::FromImage(Picture(16, 16, 0xFF0000FFu)));

    MemoryDc dc(160, 120);
    dc.SetTextMeasurer(&measurer);
    const Size measured = drawer.MeasureMarkup(dc, markup);
    if (measured.cx < 0 || measured.cy < 0 || measured.cx > (1 << 30) + 1 || measured.cy > (1 << 30) + 1) {
        std::fprintf(stderr, "unbounded size %d x %d\n", measured.cx, measured.cy);
        std::abort();
    }
    drawer.PaintMarkup(dc, Rect(0, 0, 160, 120));
    // Hover over the links drawn, then paint again in the hover style.
    const std::vector<CPPHtmlDrawer::LinkArea> links = drawer.Links();
    for (const CPPHtmlDrawer::LinkArea& link : links) drawer.CursorAt(Point{link.box.left, link.box.top});
    drawer.CursorAt(Point{-1000, -1000});
    drawer.PaintMarkup(dc, Rect(5, 5, 100, 60));
    return 0;
}
