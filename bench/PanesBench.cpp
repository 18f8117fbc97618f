// The file panes and the playlist pane against Qt's own widgets doing the same visible work,
// on the real model (offscreen, test cameras, a channel of its own):
//   BM_StillImagesOpenFolder/1000  a folder of 1,000 small PNGs chosen in the still-images
//                                  pane: from the dialog's OK to 1,000 cells, the last on air
//   BM_QListWidgetFill/1000        a QListWidget in icon mode given the same labels and tooltips
//   BM_ThumbnailsReady/1000        1,000 640 x 480 JPEGs put in a playlist, to the last
//                                  WM_PLAYLIST_THUMBNAIL_READY
//   BM_QImageReadScaled/1000       the same files read and scaled to 160 wide, one thread
//   BM_PlaylistAddFiles/1000       1,000 pictures added to the playlist pane (rows and items)
//   BM_QTableWidgetFill/1000       a QTableWidget of four columns given the same rows
//   BM_PlaylistLoad/10000, /40000  a ".pzl" of that many pictures (the 1,000 above, in turn)
//                                  loaded into the playlist pane, with the program's log
//                                  open as when it runs: from the dialog's OK to the rows
//   BM_QTableWidgetFill/10000, /40000  the same rows in a QTableWidget
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "app/model/PelzoraModel.h"
#include "bench/common/BenchCommon.h"
#include "pipeline/FileMapping.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/TestCameraSource.h"
#include "platform/ui/MessageTarget.h"
#include "ui/CMainDlg.h"
#include "ui/panes/CPlayListDlg.h"
#include "ui/panes/CStillImagesDlg.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CPlayListCtrl.h"

namespace {


// A folder of `count` pictures of one size and format, made once.
struct PictureFolder {
    QTemporaryDir folder;
    std::vector<std::string> paths;
    PictureFolder(int count, int width, int height, const char* format) {
        QImage picture(width, height, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x30, 0x70, 0xB0));
        painter.fillRect(0, 0, width / 2, height / 2, QColor(0xE0, 0x90, 0x20));
        painter.end();
        for (int i = 0; i < count; ++i) {
            const QString path = folder.filePath(QString::asprintf("%04d.%s", i, format));
            picture.save(path, nullptr, 85);
            paths.push_back(path.toStdString());
        }
    }
};

PictureFolder& SmallPngs() {
    static PictureFolder folder(1000, 48, 36, "png");
    return folder;
}

PictureFolder& LargeJpegs() {
    static PictureFolder folder(1000, 640, 480, "jpg");
    return folder;
}

// The main window on the real model, once for the run.
struct Shell {
    QTemporaryDir home;
    std::string channel = "PelzoraPanesBench." + std::to_string(getpid());
    std::unique_ptr<CPelzoraModel> model;
    std::unique_ptr<CMainDlg> window;
    Shell() {
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
        CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>("Test Cam=smpte"));
        model = std::make_unique<CPelzoraModel>();
        model->SetFileMappingName(channel);
        window = std::make_unique<CMainDlg>(model.get());
        window->Create();
    }
    ~Shell() {
        window->DestroyWindow();
        window.reset();
        model->Destroy();
        model.reset();
        CFileMapping::RemoveObjects(channel);
    }
    template <class T>
    T& Pane(PaneId id) {
        return *dynamic_cast<T*>(window->GetPane(id));
    }
};

// Made by the first benchmark that needs it; gone before main returns, while everything it
// uses still exists.
std::unique_ptr<Shell> g_shell;

Shell& TheShell() {
    if (!g_shell) g_shell = std::make_unique<Shell>();
    return *g_shell;
}

class ThumbnailCounter : public MessageTarget {
public:
    int ready = 0;
    LResult onMessage(Message& message) override {
        if (message.id == WM_PLAYLIST_THUMBNAIL_READY) ++ready;
        return 0;
    }
};

void BM_StillImagesOpenFolder(benchmark::State& state) {
    const std::string folder = SmallPngs().folder.path().toStdString();
    auto& pane = TheShell().Pane<CStillImagesDlg>(PaneId::kStillImages);
    for (auto _ : state) {
        state.PauseTiming();
        pane.DeleteAllItems();
        QApplication::processEvents();
        state.ResumeTiming();
        pane.OpenPaths(pane.FolderFiles(folder));
        QApplication::processEvents();
        if (pane.List().GetItemCount() != state.range(0)) state.SkipWithError("cells missing");
    }
}

void BM_QListWidgetFill(benchmark::State& state) {
    const std::vector<std::string>& paths = SmallPngs().paths;
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<QListWidget>();
        list->setViewMode(QListView::IconMode);
        list->resize(492, 78);
        list->show();
        state.ResumeTiming();
        for (const std::string& path : paths) {
            const QString full = QString::fromStdString(path);
            auto* item = new QListWidgetItem(full.section('/', -1), list.get());
            item->setToolTip(full);
        }
        list->setCurrentRow(list->count() - 1);
        QApplication::processEvents();
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}

void BM_ThumbnailsReady(benchmark::State& state) {
    const std::vector<std::string>& paths = LargeJpegs().paths;
    for (auto _ : state) {
        state.PauseTiming();
        ThumbnailCounter counter;
        auto playList = std::make_unique<CPlayList>();
        playList->SetNotifyWindow(counter.handle());
        state.ResumeTiming();
        playList->Init();
        for (const std::string& path : paths)
            playList->InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(*playList, path, 2000),
                                 playList->GetItemCount());
        while (counter.ready < int(paths.size())) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.PauseTiming();
        playList->Destroy();
        playList.reset();
        state.ResumeTiming();
    }
}

void BM_QImageReadScaled(benchmark::State& state) {
    const std::vector<std::string>& paths = LargeJpegs().paths;
    for (auto _ : state) {
        int made = 0;
        for (const std::string& path : paths) {
            QImageReader reader(QString::fromStdString(path));
            const QImage scaled = reader.read().scaledToWidth(160, Qt::SmoothTransformation);
            made += scaled.isNull() ? 0 : 1;
        }
        benchmark::DoNotOptimize(made);
    }
}

void BM_PlaylistAddFiles(benchmark::State& state) {
    const std::vector<std::string>& paths = SmallPngs().paths;
    auto& pane = TheShell().Pane<CPlayListDlg>(PaneId::kPlayList);
    for (auto _ : state) {
        state.PauseTiming();
        pane.DeleteAllItems();
        QApplication::processEvents();
        state.ResumeTiming();
        pane.AddFiles(paths, false);
        QApplication::processEvents();
    }
}

// A playlist file of `count` picture items naming the small pictures in turn, the first one
// active, made once per count.
const std::string& PlaylistFile(int count) {
    static std::map<int, std::string> files;
    static QTemporaryDir folder;
    std::string& path = files[count];
    if (!path.empty()) return path;
    const std::vector<std::string>& paths = SmallPngs().paths;
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\" "
                       "PlaybackMode=\"Paused\" LoopEnabled=\"1\" ShuffleEnabled=\"0\" MuteVolume=\"1\" "
                       "VolumeLevel=\"-2000\">\n<PlayListItems>\n";
    for (int i = 0; i < count; ++i)
        text += "<PlayListItem Type=\"Image\" Name=\"" + paths[size_t(i) % paths.size()] +
                "\" Duration=\"30000\" CurPos=\"0\" />\n";
    text += "</PlayListItems>\n</PlayList>\n";
    path = folder.filePath(QString::asprintf("%d.pzl", count)).toStdString();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        path.clear();
    return path;
}

void BM_PlaylistLoad(benchmark::State& state) {
    const std::string& file = PlaylistFile(int(state.range(0)));
    auto& pane = TheShell().Pane<CPlayListDlg>(PaneId::kPlayList);
    OpenErrorLog();
    for (auto _ : state) {
        state.PauseTiming();
        pane.DeleteAllItems();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!pane.LoadFile(file)) state.SkipWithError(("not loaded: " + file).c_str());
        QApplication::processEvents();
        if (pane.List().GetRowCount() != state.range(0)) state.SkipWithError("rows missing");
    }
    pane.DeleteAllItems();
    QApplication::processEvents();
}

// Rows of the small pictures' names and tooltips, taken in turn.
void BM_QTableWidgetFill(benchmark::State& state) {
    const std::vector<std::string>& pictures = SmallPngs().paths;
    std::vector<std::string> paths;
    for (int64_t i = 0; i < state.range(0); ++i) paths.push_back(pictures[size_t(i) % pictures.size()]);
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<QTableWidget>(0, 4);
        table->resize(375, 98);
        table->show();
        state.ResumeTiming();
        for (const std::string& path : paths) {
            const QString full = QString::fromStdString(path);
            const int row = table->rowCount();
            table->insertRow(row);
            auto* name = new QTableWidgetItem(full.section('/', -1));
            name->setToolTip(full);
            table->setItem(row, 0, name);
            table->setItem(row, 1, new QTableWidgetItem("0"));
            table->setItem(row, 2, new QTableWidgetItem("00:00:30"));
            table->setItem(row, 3, new QTableWidgetItem(QString()));
            table->scrollToItem(name);
        }
        QApplication::processEvents();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_StillImagesOpenFolder)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QListWidgetFill)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ThumbnailsReady)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QImageReadScaled)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlaylistAddFiles)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QTableWidgetFill)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlaylistLoad)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QTableWidgetFill)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);
PZ_BENCH_MEMCPY(640, 480);

// The window and its panes need the application object: one for the whole run, offscreen
// unless a platform is named.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_shell.reset();
    benchmark::Shutdown();
    return 0;
}
