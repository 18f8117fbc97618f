// The self-painted controls against Qt's own widgets, each drawn whole by QWidget::render()
// into an image of its size (offscreen):
//   BM_IconListPaint/492/156   an icon list of eight cells, pictures from a delegate
//   BM_QListViewPaint/492/156  a QListWidget in icon mode with the same pictures and labels
//   BM_SkinButtonPaint/44/23   a skinned button with icon and text
//   BM_QPushButtonPaint/44/23  a QPushButton with that text
// The Qt widget of the same size is each one's baseline.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include "bench/common/BenchCommon.h"
#include "platform/paint/Dc.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/SkinImages.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "controls_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

// A skins folder of its own: "bench/btn" (a frame, an icon, text styles) and "iconList".
const std::string& SkinsFolder() {
    static QTemporaryDir folder;
    static const std::string path = [] {
        const QString root = folder.path() + "/";
        QDir().mkpath(root + "bench/btn");
        QDir().mkpath(root + "iconList");
        QString xml = "<class>\n";
        const char* parts[] = {"topleft", "left", "bottomleft", "top", "center", "bottom", "topright", "right", "bottomright"};
        for (int part = 0; part < 9; ++part) {
            const bool middleColumn = part / 3 == 1, middleRow = part % 3 == 1;
            QImage image(middleColumn ? 1 : 3, middleRow ? 1 : 3, QImage::Format_ARGB32);
            image.fill(QColor(0xD8, 0xE2, 0xEE));
            const QString name = QString("%1_normal").arg(parts[part]);
            image.save(root + "bench/btn/" + name + ".png");
            xml += QString("<prop name=\"%1\" val=\"./%1.png\"/>\n").arg(name);
        }
        QImage icon(10, 10, QImage::Format_ARGB32);
        icon.fill(QColor(0x30, 0x60, 0xA0, 200));
        icon.save(root + "bench/btn/icon_normal.png");
        xml += "<prop name=\"icon_normal\" val=\"./icon_normal.png\"/>\n";
        xml += "<prop name=\"style\" val=\"icon_and_text\"/>\n";
        xml += "<prop name=\"text_normal_style\" val=\"font-family: Tahoma; font-size: -11; color: #2B2B2B\"/>\n";
        xml += "</class>\n";
        QFile file(root + "bench/btn/class.xml");
        file.open(QIODevice::WriteOnly);
        file.write(xml.toUtf8());
        file.close();
        QImage mark(16, 16, QImage::Format_ARGB32);
        mark.fill(QColor(0x2E, 0xA0, 0x4E));
        mark.save(root + "iconList/checked.png");
        mark.fill(QColor(0xD0, 0x40, 0x30));
        mark.save(root + "iconList/delete.png");
        return root.toStdString();
    }();
    return path;
}

QImage Picture(int index) {
    QImage picture(105, 54, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor::fromHsv(index * 40 % 360, 120, 220));
    return picture;
}

class PictureDelegate : public CIconListCtrlDelegate {
public:
    PictureDelegate() {
        for (int i = 0; i < 8; ++i) pictures_.push_back(Picture(i));
    }
    void OnDeleteItem(int, CIconListCtrl&) override {}
    void OnItemActivate(int, CIconListCtrl&) override {}
    std::unique_ptr<QMenu> GetContextMenu(int, CIconListCtrl&) override { return nullptr; }
    void DrawItemPicture(int index, CIconListCtrl&, Dc& dc, const Rect& picture) override {
        dc.DrawImage(pictures_[static_cast<size_t>(index)], picture.left, picture.top);
    }

private:
    std::vector<QImage> pictures_;
};

void RenderLoop(benchmark::State& state, QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}

void BM_IconListPaint(benchmark::State& state) {
    App();
    SkinImages::SetImagesFolder(SkinsFolder());
    PictureDelegate delegate;
    CIconListCtrl list;
    list.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    list.Initialize("iconList", &delegate);
    for (int i = 0; i < 8; ++i) list.AddItem(QString("Effect %1").arg(i + 1), QString(), i % 2 == 0);
    list.SetItemChecked(1, true);
    RenderLoop(state, list);
}

void BM_QListViewPaint(benchmark::State& state) {
    App();
    QListWidget list;
    list.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(105, 54));
    list.setGridSize(QSize(114, 78));
    for (int i = 0; i < 8; ++i) list.addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(Picture(i))), QString("Effect %1").arg(i + 1)));
    RenderLoop(state, list);
}

void BM_SkinButtonPaint(benchmark::State& state) {
    App();
    SkinImages::SetImagesFolder(SkinsFolder());
    CCustomButton button;
    button.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    button.LoadSkin("bench/btn");
    button.SetWindowText("Clear");
    RenderLoop(state, button);
}

void BM_QPushButtonPaint(benchmark::State& state) {
    App();
    QPushButton button("Clear");
    button.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    RenderLoop(state, button);
}

}  // namespace

BENCHMARK(BM_IconListPaint)->Args({492, 156});
BENCHMARK(BM_QListViewPaint)->Args({492, 156});
BENCHMARK(BM_SkinButtonPaint)->Args({44, 23});
BENCHMARK(BM_QPushButtonPaint)->Args({44, 23});
PZ_BENCH_MEMCPY_XIMAGE(492, 156);
