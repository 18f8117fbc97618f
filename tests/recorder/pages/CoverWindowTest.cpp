// The cover window's pure rules (size label place, arrow steps) and, under Xvfb, region and
// window selections driven by xdotool.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ProcessRunner.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/pages/CTxCoverWin.h"
#include "recorder/pages/ScreenSelection.h"
#include "tests/recorder/capture/PictureWindow.h"
#include "tests/recorder/pages/RecordingPageHost.h"
#include "tests/common/XdoScript.h"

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

class OnScreenSelection : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    }
    RectLTRB Region(const Steps& steps, bool* accepted = nullptr) {
        RectLTRB area{-7, -7, -7, -7};
        XdoScript script(steps);
        const unsigned long window = selection::SelectRegion(area, true);
        if (accepted) *accepted = window != 0;
        return area;
    }
};

TEST_F(OnScreenSelection, DraggingEitherWayGivesTheSameRegion) {
    const RectLTRB expected{100, 100, 161, 141};
    EXPECT_EQ(Region(ClickAt(600, 100, 100) + Move(200, 130, 120) + ClickAt(200, 160, 140)), expected);
    EXPECT_EQ(Region(ClickAt(600, 160, 140) + Move(200, 130, 120) + ClickAt(200, 100, 100)), expected);
    // A click without moving after the first corner: one pixel.
    EXPECT_EQ(Region(ClickAt(600, 40, 30) + ClickAt(300, 40, 30)), (RectLTRB{40, 30, 41, 31}));
}

TEST_F(OnScreenSelection, ArrowsStopAtTheScreenEdgesAndThePointerFollows) {
    const RectLTRB area = Region(Move(600, 2, 2) + Keys(60, {"Left", "Left", "Left", "Up", "Up", "Up", "Return"}) +
                                 Move(300, 1277, 1021) +
                                 Keys(60, {"Right", "Right", "Right", "Right", "Down", "Down", "Down", "Return"}));
    EXPECT_EQ(area, (RectLTRB{0, 0, 1280, 1024}));
    EXPECT_EQ(QCursor::pos(), QPoint(1279, 1023));
}

TEST_F(OnScreenSelection, EscapeAndRightClickCancelAndLeaveTheArea) {
    bool accepted = true;
    EXPECT_EQ(Region(ClickAt(600, 50, 50) + Keys(200, {"Escape"}), &accepted), (RectLTRB{-7, -7, -7, -7}));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(Region(ClickAt(600, 50, 50, 3), &accepted), (RectLTRB{-7, -7, -7, -7}));
    EXPECT_FALSE(accepted);
    // Afterwards a selection works again.
    EXPECT_EQ(Region(ClickAt(600, 10, 10) + ClickAt(200, 19, 29)), (RectLTRB{10, 10, 20, 30}));
}

TEST_F(OnScreenSelection, ASecondSelectionWhileOneRunsIsCancelledAtOnce) {
    bool inner = true, innerRan = false;
    QTimer::singleShot(500, [&] {
        RectLTRB other;
        inner = selection::SelectRegion(other, true) != 0 || selection::SelectWindow(other) != 0;
        innerRan = selection::SelectionRunning();
    });
    EXPECT_EQ(Region(Keys(900, {"Escape"})), (RectLTRB{-7, -7, -7, -7}));
    EXPECT_TRUE(innerRan);
    EXPECT_FALSE(inner);
    EXPECT_FALSE(selection::SelectionRunning());
}

TEST_F(OnScreenSelection, AWindowPickGivesTheClientRectangle) {
    PictureWindow client(200, 150, 320, 240);
    ASSERT_TRUE(client.shown());
    RectLTRB area{};
    XdoScript script(Move(600, 10, 10) + Move(200, 300, 250) + ClickAt(700, 301, 251));
    EXPECT_NE(selection::SelectWindow(area), 0u);
    EXPECT_EQ(area, (RectLTRB{200, 150, 520, 390}));
}

TEST_F(OnScreenSelection, AModalDialogOpenMeanwhileDoesNotTakeTheInputAway) {
    // The automation asks for a selection while a modal dialog (the hot-key dialog) runs.
    QDialog dialog;
    RectLTRB area{};
    // A cover window that never gets the input is closed, so the failure shows without a hang.
    QTimer::singleShot(8000, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (dynamic_cast<CTxCoverWin*>(widget)) widget->hide();
    });
    QTimer::singleShot(300, [&] {
        area = Region(ClickAt(600, 10, 10) + ClickAt(200, 19, 29));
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
    QTimer::singleShot(900, [&] { hiddenMeanwhile = !dialog.isVisible(); });
    {
        XdoScript script(ClickAt(1000, 100, 100) + Move(200, 140, 120) + ClickAt(200, 178, 137));
        EXPECT_TRUE(page.SelectRegionCommand());
    }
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
        if (closeDialog) QTimer::singleShot(1200, [&] { dialog.close(); });
        XdoScript script(closeDialog ? Keys(2000, {"Escape"}) : ClickAt(1000, 10, 10, 3));
        EXPECT_FALSE(page.SelectWindowCommand());
        EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));
        EXPECT_EQ(settings.Width, 80);
        EXPECT_EQ(dialog.isVisible(), !closeDialog);
    }
}
