// BM_MarkupDraw/msgbox: the message box's text (its icon table and three lines with bold,
// italic, a link and a font tag) measured and painted by the markup drawer into a 520 x 140
// memory context. BM_QTextDocumentDraw/msgbox: the same as Qt rich text (setHtml in the
// loop, the icon an <img> resource), drawn into an image of that size: the baseline.
// BM_MarkupDraw/long and BM_QTextDocumentDraw/long: 40 lines, a nested 3 x 3 table and 10
// links, into 520 x 900. Real fonts, offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include "bench/common/BenchCommon.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/Icon.h"

namespace {

struct Text {
    QString markup;
    QString html;
    int width;
    int height;
};

void StartApplication() {
    static bool started = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "markup_bench";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        InstallFontSubstitutions();
        return true;
    }();
    (void)started;
}

QImage IconPicture() {
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(0xFF2060C0u);
    return picture;
}

const QString kLines = QStringLiteral(
    "The effect <b>Old film.pzf</b> could not be loaded.\n"
    "It is <i>damaged</i> or was made by a newer version of the program.\n"
    "See <a href=\"https://example.org/help\">the help page</a> or <font color=#990000 size=12pt>try again</font>.");

const QString kHtmlLines = QStringLiteral(
    "The effect <b>Old film.pzf</b> could not be loaded.<br>"
    "It is <i>damaged</i> or was made by a newer version of the program.<br>"
    "See <a href=\"https://example.org/help\">the help page</a> or "
    "<font color=#990000 style=\"font-size:12pt\">try again</font>.");

Text MessageBox() {
    return Text{QStringLiteral("<table cellpadding=5><tr><td width=32><icon handle=0x1></td><td>%1</td></tr></table>").arg(kLines),
                QStringLiteral("<table cellpadding=5><tr><td width=32><img src=\"icon\" width=32 height=32></td><td>%1</td></tr></table>")
                    .arg(kHtmlLines),
                520, 140};
}

Text LongText() {
    QString markup, html;
    for (int i = 0; i < 40; ++i) {
        const QString link = i % 4 == 0 ? QStringLiteral(" <a href=\"https://example.org/%1\">link %1</a>").arg(i) : QString();
        markup += QStringLiteral("Line %1 with <b>bold</b>, <i>italic</i> and plain words%2\n").arg(i).arg(link);
        html += QStringLiteral("Line %1 with <b>bold</b>, <i>italic</i> and plain words%2<br>").arg(i).arg(link);
        if (i == 20) {
            QString cells, htmlCells;
            for (int r = 0; r < 3; ++r) {
                cells += QStringLiteral("<tr>");
                htmlCells += QStringLiteral("<tr>");
                for (int c = 0; c < 3; ++c) {
                    const QString content = r == 1 && c == 1
                                                ? QStringLiteral("<table border=1><tr><td>in</td><td>ner</td></tr></table>")
                                                : QStringLiteral("cell %1.%2").arg(r).arg(c);
                    cells += QStringLiteral("<td>%1</td>").arg(content);
                    htmlCells += QStringLiteral("<td>%1</td>").arg(content);
                }
                cells += QStringLiteral("</tr>");
                htmlCells += QStringLiteral("</tr>");
            }
            markup += QStringLiteral("<table border=1>%1</table>").arg(cells);
            html += QStringLiteral("<table border=1>%1</table>").arg(htmlCells);
        }
    }
    markup += QStringLiteral("<a href=\"https://example.org/end\">the end</a>");
    html += QStringLiteral("<a href=\"https://example.org/end\">the end</a>");
    return Text{markup, html, 520, 900};
}

void BM_MarkupDraw(benchmark::State& state, Text (*make)()) {
    StartApplication();
    const Text text = make();
    CPPHtmlDrawer drawer;
    drawer.RegisterIcon(1, Icon::FromImage(IconPicture()));
    MemoryDc dc(text.width, text.height);
    for (auto _ : state) {
        dc.FillSolidRect(Rect(0, 0, text.width, text.height), 0xFFFFFF);
        const Size size = drawer.MeasureMarkup(dc, text.markup);
        drawer.PaintMarkup(dc, Rect(0, 0, text.width, text.height));
        benchmark::DoNotOptimize(size);
        benchmark::DoNotOptimize(dc.GetImage().constBits());
    }
}

void BM_QTextDocumentDraw(benchmark::State& state, Text (*make)()) {
    StartApplication();
    const Text text = make();
    const QImage icon = IconPicture();
    QImage image(text.width, text.height, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(0xFFFFFFFFu);
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Verdana"), 10));
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("icon")), icon);
        document.setHtml(text.html);
        document.setTextWidth(text.width);
        QPainter painter(&image);
        document.drawContents(&painter, QRectF(0, 0, text.width, text.height));
        benchmark::DoNotOptimize(image.constBits());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_MarkupDraw, msgbox, &MessageBox);
BENCHMARK_CAPTURE(BM_QTextDocumentDraw, msgbox, &MessageBox);
BENCHMARK_CAPTURE(BM_MarkupDraw, long, &LongText);
BENCHMARK_CAPTURE(BM_QTextDocumentDraw, long, &LongText);
PZ_BENCH_MEMCPY_XIMAGE(520, 140);
