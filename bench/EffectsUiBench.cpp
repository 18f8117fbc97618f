// The effect browser against a Qt list in icon mode (offscreen):
//   BM_EffectBrowserOpen/500  SetEffects on 500 object packages with 160 x 120 previews, then
//                             the pane's first render (the visible cells' thumbnails decoded)
//   BM_QListWidgetOpen/500    a QListWidget in icon mode with the same labels and tooltips,
//                             the visible cells' pictures decoded from the same packages,
//                             rendered once
// Each iteration starts from effects loaded anew, so no thumbnail is decoded before it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/PZFPackageFile.h"
#include "ui/panes/CEffectIconsDlg.h"
#include "ui/toolkit/CIconListCtrl.h"

namespace {

constexpr int kPaneWidth = 510, kPaneHeight = 170;
constexpr int kVisibleCells = 8;  // two rows of four in the 156-pixel list

QApplication& App() {
    static int argc = 1;
    static char name[] = "effects_ui_bench";
    static char* argv[] = {name, nullptr};
    // The install cases of this program may have made the application already.
    static std::unique_ptr<QApplication> app = []() -> std::unique_ptr<QApplication> {
        if (QApplication::instance()) return nullptr;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *static_cast<QApplication*>(QApplication::instance());
}

// `count` object packages in a library folder of their own; their paths.
const std::vector<std::string>& Packages(int count) {
    static QTemporaryDir home;
    static std::vector<std::string> paths;
    if (static_cast<int>(paths.size()) >= count) return paths;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    for (int i = static_cast<int>(paths.size()); i < count; ++i) {
        const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/Object" + std::to_string(i);
        std::filesystem::create_directories(folder + "/352x288");
        std::ofstream(folder + "/InternalProperties") << "type_id=1\ncategory_name=Bench\npreview=preview.png\n";
        QImage preview(160, 120, QImage::Format_ARGB32);
        preview.fill(QColor::fromHsv(i * 7 % 360, 200, 220));
        preview.save(QString::fromStdString(folder + "/preview.png"));
        preview.copy(0, 0, 40, 30).save(QString::fromStdString(folder + "/352x288/0.png"));
        CEffectPacker().WritePackage(folder, 1);
        std::filesystem::remove_all(folder);
        paths.push_back(folder + ".pzf");
    }
    return paths;
}

std::vector<std::unique_ptr<CBasePZFEffect>> LoadEffects(CEffectLibrary& library, int count) {
    std::vector<std::unique_ptr<CBasePZFEffect>> effects;
    for (const std::string& path : Packages(count)) {
        if (static_cast<int>(effects.size()) == count) break;
        effects.push_back(library.LoadPackageEffect(path));
    }
    return effects;
}

void BM_EffectBrowserOpen(benchmark::State& state) {
    App();
    const int count = static_cast<int>(state.range(0));
    CEffectLibrary library;
    QImage target(kPaneWidth, kPaneHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = LoadEffects(library, count);
        std::vector<CBaseVideoEffect*> effects;
        for (auto& effect : owned) effects.push_back(effect.get());
        state.ResumeTiming();
        CEffectIconsDlg pane;
        pane.resize(kPaneWidth, kPaneHeight);
        pane.SetEffects(effects, "Objects", "Bench");
        pane.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        owned.clear();
        state.ResumeTiming();
    }
}

void BM_QListWidgetOpen(benchmark::State& state) {
    App();
    const int count = static_cast<int>(state.range(0));
    CEffectLibrary library;
    QImage target(kPaneWidth, kPaneHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto owned = LoadEffects(library, count);
        state.ResumeTiming();
        QListWidget list;
        list.setViewMode(QListView::IconMode);
        list.setIconSize(QSize(107, 54));
        list.setGridSize(QSize(CIconListCtrl::kColumnWidth, CIconListCtrl::kRowHeight));
        list.resize(kPaneWidth, kPaneHeight);
        for (int i = 0; i < count; ++i) {
            auto* item = new QListWidgetItem(QString::fromStdString(owned[i]->GetName()), &list);
            item->setToolTip(CEffectIconsDlg::EffectTooltip(*owned[i]));
            if (i >= kVisibleCells) continue;
            QImage preview;
            owned[i]->GetPackageFile()->GetPreview(preview);
            item->setIcon(QIcon(QPixmap::fromImage(preview)));
        }
        list.render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        owned.clear();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_EffectBrowserOpen)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QListWidgetOpen)->Arg(500)->Unit(benchmark::kMillisecond);
