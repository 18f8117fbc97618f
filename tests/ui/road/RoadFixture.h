#pragma once
// The road through the main window as a person takes it: the real program under Xvfb with
// test cameras ("Test Cam" colour bars, "Cam B" a moving ball, "Dead" failing), its own home
// and frame channel, clicked with xdotool at the window's own coordinates, its output read
// through the virtual camera (pelzora-vcam --output) and its window looked at in screenshots.
//
// Each pane's cases add their own clicks: positions are in the main window's client area, as
// the window's layout gives them (the tree's rows, the panes' slots).
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QImage>
#include <QPoint>

#include <gtest/gtest.h>

#include "tests/common/Recording.h"
#include "tests/common/TestSupport.h"

namespace road {

// Client positions of the main window.
struct MainWindowLayout {
    static constexpr int kEffectsTabX = 64, kSourcesTabX = 174, kTabY = 26;
    static constexpr int kTreeLeft = 10, kTreeTop = 50, kTreeWidth = 173;
    static constexpr int kRootHeight = 28, kChildHeight = 21;
    // The lower slot, where the source panes and most effect panes sit.
    static constexpr int kLowerSlotX = 191, kLowerSlotY = 331;
    // The preview's top left; it is as large as the frames (320 x 240 in a fresh profile).
    static constexpr int kPreviewX = 195, kPreviewY = 50;
};

// A point of a pane in the lower slot, in the main window's client area.
QPoint InPane(int x, int y);
// Whether the X window of that id has the input focus, so that typed keys reach it.
bool HasInputFocus(const std::string& window);
// The centre of a colour cell of the blank pane's grid, in the main window's client area:
// the grid sits at (23, 94) of the pane, eight 27-pixel cells to a row, 2 pixels apart.
QPoint ColourCell(int cell);
// Where the program's logo lies in the camera's frames of that size while the logo flag is on,
// as in a fresh profile: the bottom-right corner, its picture's own 64 x 24 in a frame 320
// wide, scaled with the width; two pixels more to the left, where pairs of pixels share their
// colour.
QRect LogoCorner(int width, int height);

class RoadFixture : public testing::Test {
protected:
    static constexpr const char* kCameras = "Test Cam=smpte;Cam B=ball;Dead=fail";
    static constexpr int kCameraCount = 3;

    void SetUp() override;
    void TearDown() override;

    // Starts the program (shown) and finds its window; false when either failed.
    bool StartProgram();
    // Ends it as the session's end does (SIGTERM); its exit code, -1 when it did not end.
    int StopProgram();

    // A left click at a client position of the main window, then a pause for the program. The
    // program takes X events in order, so a later click reaches what this one opened; what the
    // click changes in the output is awaited by the caller (RecordUntil).
    void Click(int x, int y, std::chrono::milliseconds settle = std::chrono::milliseconds(700));
    void ClickSourcesTab();
    void ClickEffectsTab();
    // The Sources tree with Cameras expanded: the row of a root or camera by text.
    void ClickSourceItem(const std::string& text);
    // The centre's y of a Sources row, in client coordinates.
    static int SourceRowY(const std::string& text);
    // The menu under the button at (x, y) of the window: its first or second entry, then the
    // file dialog gets the path typed.
    void OpenThroughMenu(QPoint button, int entry, const std::string& path);
    // The button opens a file dialog, which gets the path typed.
    void OpenThroughDialog(QPoint button, const std::string& path);
    // The same for a button at (x, y) of another window of the program (a dialog's, by id).
    void OpenThroughButtonOf(const std::string& window, QPoint button, const std::string& path);

    // `frames` frames of the output as the virtual camera gets them, at the client's size.
    testsupport::Recording Record(int frames, const std::string& name, const std::string& size = "320x240");
    // `frames` frames as Record gives them, taken again until `holds` is true of them or a
    // minute (of a quiet machine) has passed: the last taken, for the caller's checks.
    testsupport::Recording RecordUntil(int frames, const std::string& name,
                                       const std::function<bool(const testsupport::Recording&)>& holds,
                                       const std::string& size = "320x240");
    // The main window as on the screen (also copied into $PELZORA_SHOT_DIR when set).
    QImage Screenshot(const std::string& name);

    std::string File(const std::string& name) const { return temp_.file(name); }
    std::string Log() const;

    testsupport::TempFolder temp_;
    std::string channel_;
    pid_t program_ = -1;
    int windowX_ = 0, windowY_ = 0;
};

}  // namespace road
