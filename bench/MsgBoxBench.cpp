// BM_MessageBoxOpen/question: the program's question after saving (style 0x45000024, a
// do-not-ask key, a header, a more text and gradients in all four areas) from
// PPMessageBoxIndirect to its first painted frame, then ended from outside through the modal
// controller. BM_QMessageBoxOpen/question: a QMessageBox with the same texts, detailed text
// and check box, shown, grabbed and closed: the baseline. Real fonts, offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include "bench/common/BenchCommon.h"
#include "platform/paint/LogFont.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

void StartApplication() {
    static bool started = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "msgbox_bench";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
        InstallFontSubstitutions();
        return true;
    }();
    (void)started;
}

const QString kHeader = QStringLiteral("The effect was saved");
const QString kMessage = QStringLiteral("Do you want to open the folder with the effect file?");
const QString kMore = QStringLiteral("The file was written to\n/home/user/.local/share/Pelzora/Effects/Hat.pzf");

void Gradient(PPMessageBoxArea& area, int effect, int separator) {
    area.effect = effect;
    area.colours[0] = 0xFFFFFF;
    area.colours[1] = 0xF0D0B0;
    area.colours[2] = 0xE0A070;
    area.separatorKind = separator;
}

PPMessageBoxParams Question() {
    PPMessageBoxParams params;
    params.caption = "Pelzora Virtual Webcam";
    params.style = 0x45000024;
    params.doNotAskKey = "OpenEffectFolder";
    params.applicationName = "Pelzora";
    params.doNotAskNumber = 183;
    params.headerText = QStringLiteral("<b>%1</b>").arg(kHeader);
    params.messageText = kMessage;
    params.moreText = kMore;
    Gradient(params.windowArea, 2, 0);
    Gradient(params.headerArea, 1, 1);
    Gradient(params.buttonArea, 4, 1);
    Gradient(params.moreArea, 6, 1);
    return params;
}

// Ends the running box once it has painted its first frame.
class EndAfterFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !ending_ && dynamic_cast<CPPMessageBoxTemplate*>(watched)) {
            ending_ = true;
            QTimer::singleShot(0, [] { CModalController::CloseAllModalWindows(); });
        }
        return false;
    }
    void Reset() { ending_ = false; }
    bool Ended() const { return ending_; }

private:
    bool ending_ = false;
};

void BM_MessageBoxOpen(benchmark::State& state) {
    StartApplication();
    const PPMessageBoxParams params = Question();
    EndAfterFirstPaint ender;
    qApp->installEventFilter(&ender);
    QTimer watchdog;  // a box that never paints still ends
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { CModalController::CloseAllModalWindows(); });
    for (auto _ : state) {
        ender.Reset();
        watchdog.start(5000);
        const int result = PPMessageBoxIndirect(params);
        if (!ender.Ended() || result != 1) {
            state.SkipWithError("the box did not paint");
            break;
        }
    }
    qApp->removeEventFilter(&ender);
}

void BM_QMessageBoxOpen(benchmark::State& state) {
    StartApplication();
    for (auto _ : state) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pelzora Virtual Webcam"), kHeader,
                        QMessageBox::Yes | QMessageBox::No);
        box.setInformativeText(kMessage);
        box.setDetailedText(kMore);
        box.setCheckBox(new QCheckBox(QStringLiteral("Do not show again")));  // owned by the box
        box.show();
        const QPixmap frame = box.grab();
        benchmark::DoNotOptimize(frame.cacheKey());
        box.close();
    }
}

}  // namespace

BENCHMARK(BM_MessageBoxOpen)->Name("BM_MessageBoxOpen/question")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QMessageBoxOpen)->Name("BM_QMessageBoxOpen/question")->Unit(benchmark::kMicrosecond);
PZ_BENCH_MEMCPY_XIMAGE(400, 240);
