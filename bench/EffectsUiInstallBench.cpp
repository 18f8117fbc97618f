// BM_InstallDynamicBackground/640x480/10s: the add-effect dialog's OK for a 10-second
// 640 x 480 movie chosen as a dynamic background, until the installed effect is in the
// catalogue (re-encoding under the progress dialog, the poster frame, the package, the copy
// and its loading). BM_GstTranscode/640x480/10s: gst-launch-1.0 re-encoding the same clip
// into an MJPEG AVI, the baseline. Offscreen platform, a user library of its own.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Frame.h"
#include "app/model/PelzoraModel.h"
#include "bench/common/BenchCommon.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "platform/paint/LogFont.h"
#include "ui/dialogs/CAddEffectDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/toolkit/CCustomComboBox.h"

namespace {

struct Setting {
    std::string folder;
    std::string clip;
};

const Setting& Prepare() {
    static const Setting setting = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "effects_ui_bench";
        static char* argv[] = {name, nullptr};
        // The browser cases of this program may have made the application already.
        static std::unique_ptr<QApplication> application =
            QApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv);
        InstallFontSubstitutions();
        Setting s;
        s.folder = std::filesystem::temp_directory_path() / ("effects_ui_bench." + std::to_string(getpid()));
        std::filesystem::create_directories(s.folder + "/data");
        std::filesystem::create_directories(s.folder + "/state");
        setenv("XDG_DATA_HOME", (s.folder + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (s.folder + "/state").c_str(), 1);
        s.clip = s.folder + "/clip.mp4";
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25 -t 10 "
                                    "-pix_fmt yuv420p '" + s.clip + "'";
        if (std::system(command.c_str()) != 0) s.clip.clear();
        return s;
    }();
    return setting;
}

void BM_InstallDynamicBackground(benchmark::State& state) {
    const Setting& setting = Prepare();
    if (setting.clip.empty()) return state.SkipWithError("ffmpeg could not make the clip");
    CEffectLibrary library;
    library.Init();
    CPelzoraModel model;
    CEffectSubCategory* dynamic = library.FindCategory("Backgrounds")->FindSubCategory("Dynamic");
    for (auto _ : state) {
        state.PauseTiming();
        const int before = dynamic->GetEffectCount();
        CAddEffectDlg dialog(nullptr);
        dialog.SetLibrary(&library);
        dialog.SetPosterSource([&model](const std::string& path, Frame& frame) { return model.GetPosterFrame(path, frame); });
        dialog.SetEffectFilePath(setting.clip);
        dialog.OnInitDialog();
        dialog.CategoryCombo()->setCurrentIndex(dialog.CategoryCombo()->findText("Dynamic"));
        dialog.NameEdit()->setText("Clip");
        state.ResumeTiming();
        dialog.OkButton()->click();
        state.PauseTiming();
        if (dynamic->GetEffectCount() != before + 1) {
            state.SkipWithError("the effect was not installed");
            break;
        }
        dynamic->DeleteEffect(dynamic->GetEffect(dynamic->GetEffectCount() - 1), 1);
        state.ResumeTiming();
    }
    library.Destroy();
}
BENCHMARK(BM_InstallDynamicBackground)->Name("BM_InstallDynamicBackground/640x480/10s")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_GstTranscode(benchmark::State& state) {
    const Setting& setting = Prepare();
    if (setting.clip.empty()) return state.SkipWithError("ffmpeg could not make the clip");
    const std::string target = setting.folder + "/gst.avi";
    const std::string command = "gst-launch-1.0 -q uridecodebin uri='file://" + setting.clip +
                                "' ! videoconvert ! jpegenc ! avimux ! filesink location='" + target + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            break;
        }
    }
    std::filesystem::remove(target);
}
BENCHMARK(BM_GstTranscode)->Name("BM_GstTranscode/640x480/10s")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
