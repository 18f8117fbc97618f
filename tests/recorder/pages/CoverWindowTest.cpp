// The cover window's pure rules (size label place, arrow steps) and, under Xvfb, region and
// window selections driven by xdotool.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "platform/ProcessRunner.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/pages/CTxCoverWin.h"
#include "recorder/pages/ScreenSelection.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/pages/RecordingPageHost.h"
#include "tests/common/XdoScript.h"

#include <X11/Xlib.h>

namespace {

using Steps = std::vector<XdoScript::Step>;

Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Steps Keys(int pauseMs, std::vector<std::string> keys) {
    Steps steps;
    for (auto& key : keys) steps.push_back({pauseMs, {"key", key}});
    return steps;
}

Steps Move(int pauseMs, int x, int y) { return {{pauseMs, {"mousemove", std::to_string(x), std::to_string(y)}}}; }

}  // namespace

TEST(CoverWindow, SizeLabelPlaces) {
    const QSize client(640, 480), text(40, 14);
    struct Case {
        QPoint a, b;
        QRect expected;
    } cases[] = {
        {{100, 100}, {300, 200}, {180, 143, 40, 14}},  // room inside: centred
        {{300, 200}, {100, 100}, {180, 143, 40, 14}},  // corners either way
        {{100, 100}, {120, 110}, {60, 86, 40, 14}},    // too small both ways: left of and above
        {{10, 5}, {30, 15}, {30, 15, 40, 14}},         // no room left or above: right and below
        {{620, 470}, {639, 479}, {580, 456, 40, 14}},  // left and above near the far corner
        {{0, 0}, {630, 8}, {295, 0, 40, 14}},          // centred, then kept inside the top
        {{600, 0}, {639, 479}, {599, 232, 40, 14}},    // tall enough: centred across a narrow band
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTxCoverWin::PlaceSizeLabel(c.a, c.b, text, client), c.expected) << c.a.x() << "," << c.a.y();
    EXPECT_EQ(CTxCoverWin::SizeText({5, 5}, {5, 5}), "1x1");
    EXPECT_EQ(CTxCoverWin::SizeText({9, 7}, {5, 5}), "5x3");
    EXPECT_EQ(CTxCoverWin::SizeText({100, 100}, {500, 400}, [](int side) { return side - side % 100; }), "400x300");
}

TEST(CoverWindow, ArrowStepsStopAtTheEdges) {
    const QSize client(100, 50);
    struct Case {
        QPoint from;
        int key;
        QPoint to;
    } cases[] = {
        {{0, 10}, Qt::Key_Left, {0, 10}},  {{1, 10}, Qt::Key_Left, {0, 10}},    {{5, 0}, Qt::Key_Up, {5, 0}},
        {{98, 5}, Qt::Key_Right, {99, 5}}, {{99, 5}, Qt::Key_Right, {99, 5}},  {{5, 49}, Qt::Key_Down, {5, 49}},
        {{5, 48}, Qt::Key_Down, {5, 49}},  {{5, 5}, Qt::Key_A, {5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(CTxCoverWin::StepPoint(c.from, c.key, client), c.to) << c.key;
}

// The selection as the X script sees it: the test's thread looks every 10 ms while its
// event loops run (and once more when the test says so) and publishes what runs.
class CoverWatch {
public:
    CoverWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
        Look();
    }
    // The test's thread: publishes whether a selection runs, and the mode of a cover whose
    // loop takes the input; calls onRunning while there is one.
    void Look() {
        int state = selection::SelectionRunning() ? kSelecting : 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* cover = dynamic_cast<CTxCoverWin*>(widget);
            if (!cover) continue;
            if (cover->windowHandle() && cover->windowHandle()->isExposed()) state |= kExposed;
            if (cover->running()) {
                state |= cover->mode() << 1;
                if (onRunning) onRunning();
            }
        }
        state_ = state;
    }
    // Steps of the script: until a cover's loop of that mode takes the input; until a cover
    // shows; until the selection has ended.
    XdoScript::Step Awaits(CTxCoverWin::Mode mode) const {
        static const char* const names[] = {"", "the rubber band", "the crosshair", "the window pick"};
        return AwaitState(std::string(names[mode]) + " of a running selection",
                          [this, mode] { return (state_ >> 1 & 3) == mode; });
    }
    XdoScript::Step AwaitsExposed() const {
        return AwaitState("a cover window on the screen", [this] { return (state_ & kExposed) != 0; });
    }
    XdoScript::Step AwaitsEnd() const {
        return AwaitState("the end of the selection", [this] { return (state_ & kSelecting) == 0; });
    }
    // The script's give-up: every cover's loop ends, on the test's thread.
    static void EndLoops() {
        QMetaObject::invokeMethod(qApp, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (dynamic_cast<CTxCoverWin*>(widget)) widget->hide();
        }, Qt::QueuedConnection);
    }

    std::function<void()> onRunning;

private:
    static constexpr int kSelecting = 1, kExposed = 8;
    QTimer timer_;
    std::atomic<int> state_{0};
};

class OnScreenSelection : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        // Another platform never gives the grabs a selection waits for.
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run with QT_QPA_PLATFORM=xcb";
    }
    Steps Crosshair() const { return {watch_.Awaits(CTxCoverWin::kCrosshair)}; }
    Steps Band() const { return {watch_.Awaits(CTxCoverWin::kRectangle)}; }
    Steps Pick() const { return {watch_.Awaits(CTxCoverWin::kWindowPick)}; }
    // Runs `select` while the script drives it; the script, and so the test, waits at most
    // XdoScript::kAwaitLimit for each state it needs, the selection's end included.
    template <typename Select>
    auto WhileScripted(const Steps& steps, Select select) {
        XdoScript script(steps + Steps{watch_.AwaitsEnd()}, &CoverWatch::EndLoops);
        const auto result = select();
        watch_.Look();
        return result;
    }
    RectLTRB Region(const Steps& steps, bool* accepted = nullptr) {
        RectLTRB area{-7, -7, -7, -7};
        const unsigned long window = WhileScripted(steps, [&] { return selection::SelectRegion(area, true); });
        if (accepted) *accepted = window != 0;
        return area;
    }
    CoverWatch watch_;
};

TEST_F(OnScreenSelection, DraggingEitherWayGivesTheSameRegion) {
    const RectLTRB expected{100, 100, 161, 141};
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 100, 100) + Band() + Move(0, 130, 120) + ClickAt(0, 160, 140)), expected);
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 160, 140) + Band() + Move(0, 130, 120) + ClickAt(0, 100, 100)), expected);
    // A click without moving after the first corner: one pixel.
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 40, 30) + Band() + ClickAt(0, 40, 30)), (RectLTRB{40, 30, 41, 31}));
}

// Another client's keyboard grab, held for the object's life.
class KeyboardHeld {
public:
    KeyboardHeld() : display_(XOpenDisplay(nullptr)) {
        held_ = display_ && XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync,
                                          CurrentTime) == GrabSuccess;
        if (display_) XSync(display_, False);
    }
    ~KeyboardHeld() {
        if (!display_) return;
        XUngrabKeyboard(display_, CurrentTime);
        XCloseDisplay(display_);
    }
    KeyboardHeld(const KeyboardHeld&) = delete;
    KeyboardHeld& operator=(const KeyboardHeld&) = delete;
    bool held() const { return held_; }

private:
    Display* display_;
    bool held_ = false;
};

// A click that comes while the cover window still waits for its grabs (here another client
// holds the keyboard, so each loop waits its longest and then runs without) is kept for the
// loop: it fixes the first corner.
TEST_F(OnScreenSelection, AClickWhileTheGrabsAreTakenIsKept) {
    KeyboardHeld keyboard;
    ASSERT_TRUE(keyboard.held());
    EXPECT_EQ(Region(Steps{watch_.AwaitsExposed()} + ClickAt(0, 100, 100) + Band() + ClickAt(0, 160, 140)),
              (RectLTRB{100, 100, 161, 141}));
}

TEST_F(OnScreenSelection, ArrowsStopAtTheScreenEdgesAndThePointerFollows) {
    const RectLTRB area = Region(Crosshair() + Move(0, 2, 2) + Keys(0, {"Left", "Left", "Left", "Up", "Up", "Up", "Return"}) +
                                 Band() + Move(0, 1277, 1021) +
                                 Keys(0, {"Right", "Right", "Right", "Right", "Down", "Down", "Down", "Return"}));
    EXPECT_EQ(area, (RectLTRB{0, 0, 1280, 1024}));
    EXPECT_EQ(QCursor::pos(), QPoint(1279, 1023));
}

TEST_F(OnScreenSelection, EscapeAndRightClickCancelAndLeaveTheArea) {
    bool accepted = true;
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 50, 50) + Band() + Keys(0, {"Escape"}), &accepted),
              (RectLTRB{-7, -7, -7, -7}));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 50, 50, 3), &accepted), (RectLTRB{-7, -7, -7, -7}));
    EXPECT_FALSE(accepted);
    // Afterwards a selection works again.
    EXPECT_EQ(Region(Crosshair() + ClickAt(0, 10, 10) + Band() + ClickAt(0, 19, 29)), (RectLTRB{10, 10, 20, 30}));
}

TEST_F(OnScreenSelection, ASecondSelectionWhileOneRunsIsCancelledAtOnce) {
    bool inner = true, innerRan = false;
    std::atomic<bool> asked{false};
    watch_.onRunning = [&] {
        if (asked) return;
        RectLTRB other;
        inner = selection::SelectRegion(other, true) != 0 || selection::SelectWindow(other) != 0;
        innerRan = selection::SelectionRunning();
        asked = true;
    };
    EXPECT_EQ(Region(Crosshair() + Steps{AwaitState("the second selection's end", [&] { return asked.load(); })} +
                     Keys(0, {"Escape"})),
              (RectLTRB{-7, -7, -7, -7}));
    EXPECT_TRUE(innerRan);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(selection::SelectionRunning());
}

TEST_F(OnScreenSelection, AWindowPickGivesTheClientRectangle) {
    PictureWindow client(200, 150, 320, 240);
    ASSERT_TRUE(client.shown());
    RectLTRB area{};
    EXPECT_NE(WhileScripted(Pick() + Move(0, 10, 10) + Move(0, 300, 250) + ClickAt(0, 301, 251),
                            [&] { return selection::SelectWindow(area); }),
              0u);
    EXPECT_EQ(area, (RectLTRB{200, 150, 520, 390}));
}

TEST_F(OnScreenSelection, AModalDialogOpenMeanwhileDoesNotTakeTheInputAway) {
    // The automation asks for a selection while a modal dialog (the hot-key dialog) runs. A
    // cover window that never gets the input is ended by the script's give-up, so the failure
    // shows without a hang.
    QDialog dialog;
    RectLTRB area{};
    QTimer::singleShot(0, [&] {
        area = Region(Crosshair() + ClickAt(0, 10, 10) + Band() + ClickAt(0, 19, 29));
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(area, (RectLTRB{10, 10, 20, 30}));
}

TEST_F(OnScreenSelection, TheAreaPageTakesASelectionAndGivesTheHotKeysBackHoweverItEnds) {
    RecorderSettings settings;
    RecordingPageHost host;
    QWidget dialog;
    dialog.setGeometry(40, 40, 300, 200);
    dialog.show();
    host.dialog = &dialog;
    CMyPropertyPage2 page(settings, host);
    bool hiddenMeanwhile = false;
    std::atomic<bool> labelReadsTheTakenSize{false};
    watch_.onRunning = [&] {
        hiddenMeanwhile = hiddenMeanwhile || !dialog.isVisible();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* cover = dynamic_cast<CTxCoverWin*>(widget); cover && cover->running())
                labelReadsTheTakenSize = cover->labelText() == "80x36";
    };
    // The label reads what the page takes while the pointer is at the far corner.
    const Steps label{AwaitState("the size label reading 80x36", [&] { return labelReadsTheTakenSize.load(); })};
    EXPECT_TRUE(WhileScripted(Crosshair() + ClickAt(0, 100, 100) + Band() + Move(0, 140, 120) + Move(0, 178, 137) +
                                  label + ClickAt(0, 178, 137),
                              [&] { return page.SelectRegionCommand(); }));
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));
    // 79 × 38 taken, rounded to multiples of 4; the notes learn the new area.
    EXPECT_EQ(settings.StartX, 100);
    EXPECT_EQ(settings.Width, 80);
    EXPECT_EQ(settings.Height, 36);
    ASSERT_EQ(host.notes.areas.size(), 1u);
    EXPECT_EQ(host.notes.areas[0], (RectLTRB{100, 100, 180, 136}));

    // Cancelled by a right click, or ended by the dialog closing meanwhile: the area stays.
    for (bool closeDialog : {false, true}) {
        host.calls.clear();
        std::atomic<bool> closed{false};
        watch_.onRunning = [&] {
            if (closeDialog && !closed) {
                dialog.close();
                closed = true;
            }
        };
        const Steps ending = closeDialog ? Steps{AwaitState("the dialog's close", [&] { return closed.load(); })} +
                                               Keys(0, {"Escape"})
                                         : ClickAt(0, 10, 10, 3);
        EXPECT_FALSE(WhileScripted(Pick() + ending, [&] { return page.SelectWindowCommand(); }));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));
        EXPECT_EQ(settings.Width, 80);
        EXPECT_EQ(dialog.isVisible(), !closeDialog);
    }
}
