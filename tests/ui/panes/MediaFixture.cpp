#include "tests/ui/panes/MediaFixture.h"

#include <filesystem>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>

#include "app/model/PelzoraModel.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/PPMessageBox.h"

namespace panetest {

namespace {

// Runs `action` on the first open file dialog of that accept mode (checked every 20 ms, for
// five seconds); the timer is a child of `owner`, so it goes with the test.
void WhenFileDialogOpens(QObject& owner, QFileDialog::AcceptMode mode, std::function<void(QFileDialog&)> action) {
    auto* timer = new QTimer(&owner);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, mode, action] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->acceptMode() == mode) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

}  // namespace

void MediaFixture::SetUp() {
    ShellFixture::SetUp();
    answers_ = std::make_unique<QObject>();
    ppmessagebox::testing::SetBeep([this](unsigned bits) {
        if (bits == 0x30) ++boxes_;
    });
    QObject::connect(&boxCloser_, &QTimer::timeout, [this] {
        if (auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget())) {
            lastBoxText_ = box->MessageMarkup().toStdString();
            CModalController::CloseAllModalWindows();
        }
    });
    boxCloser_.start(20);
}

void MediaFixture::StartPanes(const char* pane) {
    StartShell(CMainDlg::kSourcesTab);
    // Graphs run while someone watches: the window counts as shown.
    real_->NotifyWindowVisible(true);
    if (pane) Click(pane);
}

void MediaFixture::TearDown() {
    boxCloser_.stop();
    answers_.reset();
    ppmessagebox::testing::SetBeep({});
    ShellFixture::TearDown();
}

std::string MediaFixture::Movie(const std::string& name, double seconds) {
    const std::string path = media_.file(name);
    if (std::filesystem::exists(path)) return path;
    const std::string length = std::to_string(seconds);
    const std::string command = "ffmpeg -loglevel error -f lavfi -i color=c=red:s=64x24:r=25:d=" + length +
                                " -f lavfi -i color=c=blue:s=64x24:r=25:d=" + length +
                                " -filter_complex vstack -c:v mjpeg -q:v 2 -f avi -y '" + path + "'";
    EXPECT_EQ(testsupport::RunCommand(command), 0) << command;
    return path;
}

std::string MediaFixture::Picture(const std::string& name, const std::string& colour, int width, int height) {
    const std::string path = media_.file(name);
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" +
                                colour + " '" + path + "'";
    EXPECT_EQ(testsupport::RunCommand(command), 0) << command;
    return path;
}

void MediaFixture::AnswerFileDialog(const std::vector<std::string>& names) {
    const QString folder = QString::fromStdString(media_.path());
    QString typed;
    for (const std::string& name : names) typed += "\"" + QString::fromStdString(name) + "\" ";
    WhenFileDialogOpens(*answers_, QFileDialog::AcceptOpen, [folder, typed = typed.trimmed()](QFileDialog& dialog) {
        dialog.setDirectory(folder);
        if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) edit->setText(typed);
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
}

void MediaFixture::AnswerFolderDialog(const std::string& folder) {
    WhenFileDialogOpens(*answers_, QFileDialog::AcceptOpen, [path = QString::fromStdString(folder)](QFileDialog& dialog) {
        // Inside the folder with nothing typed: the dialog takes the folder itself.
        dialog.setDirectory(path);
        if (auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) edit->clear();
        QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection);
    });
}

std::string MediaFixture::FileDialogFilters(QFileDialog::AcceptMode mode, const std::function<void()>& open) {
    auto filters = std::make_shared<QStringList>();
    WhenFileDialogOpens(*answers_, mode, [filters](QFileDialog& dialog) {
        *filters = dialog.nameFilters();
        QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection);
    });
    open();
    return filters->join(";").toStdString();
}

bool MediaFixture::WaitFor(const std::function<bool()>& condition, int milliseconds) {
    return testsupport::WaitUntil(
        [&] {
            QApplication::processEvents();
            return condition();
        },
        std::chrono::milliseconds(milliseconds));
}

CPlayList* MediaFixture::LayerPlayList(int type, int layer) const {
    CVideoProcessor* processor = real_->GetVideoProcessor();
    CVideoLayer* target = layer < 0 ? ActiveLayer() : processor->GetLayer(layer);
    ILayerPlaylist* owned = target ? target->GetPlayList(type) : nullptr;
    return owned ? owned->GetPlayList() : nullptr;
}

}  // namespace panetest
