#pragma once
// The main window on the real model with the program's own file panes, and what their tests
// make and answer: movies (ffmpeg) and pictures (ImageMagick) in a temporary folder, the
// file and folder dialogs filled as a user would, and the warning boxes counted and closed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QTimer>

#include "tests/ui/main/ShellFixture.h"

class CPlayList;

namespace panetest {

class MediaFixture : public shelltest::ShellFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The main window on the Sources tab, running as when shown, with the pane's item chosen.
    void StartPanes(const char* pane = nullptr);
    // A movie of `seconds` (red above blue, 64 x 48), made once per name.
    std::string Movie(const std::string& name, double seconds = 2);
    // A picture of one colour (ImageMagick colour name).
    std::string Picture(const std::string& name, const std::string& colour = "red", int width = 32, int height = 24);
    std::string File(const std::string& name) const { return media_.file(name); }

    // The next open dialog gets these names of the media folder and OK; the next folder
    // dialog gets the folder and OK.
    void AnswerFileDialog(const std::vector<std::string>& names);
    void AnswerFolderDialog(const std::string& folder);
    // The name filters, ";"-separated, of the file dialog of that kind that `open` brings up,
    // which is then cancelled; empty when none came up.
    std::string FileDialogFilters(QFileDialog::AcceptMode mode, const std::function<void()>& open);

    // Warning boxes shown so far; each is closed right away.
    int Boxes() const { return boxes_; }
    // The text of the last box closed so far.
    const std::string& LastBoxText() const { return lastBoxText_; }
    // Runs the loop until the condition holds (at most five seconds).
    bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000);
    CPlayList* LayerPlayList(int type, int layer = -1) const;

    testsupport::TempFolder media_;
    int boxes_ = 0;
    std::string lastBoxText_;
    QTimer boxCloser_;
    // The pending dialog answers' timers.
    std::unique_ptr<QObject> answers_;
};

}  // namespace panetest
