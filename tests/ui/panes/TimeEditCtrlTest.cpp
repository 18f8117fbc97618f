// The duration editor's keys: digits over digits with their limits, the moves between
// digits, the beeps, and the focus given back on Enter and Escape.
#include "ui/panes/CTimeEditCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "ui/toolkit/PPMessageBox.h"

namespace {

struct TimeEditCtrlTest : testing::Test {
    void SetUp() override {
        ppmessagebox::testing::SetBeep([this](unsigned bits) { beeps.push_back(bits); });
        parent.resize(200, 40);
        parent.setFocusPolicy(Qt::StrongFocus);
        editor = new CTimeEditCtrl(&parent);
        editor->setGeometry(0, 0, 80, 24);
        parent.show();
    }
    void TearDown() override { ppmessagebox::testing::SetBeep({}); }
    // The text, with the one-character selection at the digit.
    void Start(const QString& text, int digit) {
        editor->setText(text);
        editor->setSelection(digit, 1);
        beeps.clear();
    }

    QWidget parent;
    CTimeEditCtrl* editor = nullptr;
    std::vector<unsigned> beeps;
};

}  // namespace

TEST_F(TimeEditCtrlTest, DigitsReplaceOnlyWhileTheTimeStaysValid) {
    struct Case {
        const char* text;
        int at;
        char key;
        const char* after;
        int selected;
        bool beep;
    };
    const Case cases[] = {
        {"00:00:30", 3, '5', "00:50:30", 4, false},  // a minute digit
        {"00:00:30", 0, '7', "00:00:30", 0, true},   // 70 hours
        {"00:00:30", 6, '6', "00:00:30", 6, true},   // 60 seconds
        {"00:00:30", 1, '9', "09:00:30", 3, false},  // over the colon
        {"00:00:01", 7, '0', "00:00:01", 7, false},  // all zero: the shortest time, on the last digit
        {"00:00:30", 4, 'a', "00:00:30", 4, true},   // not a digit
        {"100:00:00", 0, '1', "100:00:00", 0, false},  // a text past the pattern never changes
    };
    for (const Case& c : cases) {
        Start(c.text, c.at);
        QTest::keyClick(editor, c.key);
        EXPECT_EQ(editor->text(), c.after) << c.text << " " << c.key;
        EXPECT_EQ(editor->selectionStart(), c.selected) << c.text << " " << c.key;
        EXPECT_EQ(editor->selectedText().size(), 1);
        EXPECT_EQ(beeps.size(), c.beep ? 1u : 0u) << c.text << " " << c.key;
        if (c.beep) {
            EXPECT_EQ(beeps[0], CTimeEditCtrl::kSimpleBeep);
        }
    }
}

TEST_F(TimeEditCtrlTest, MovesStayOnDigitsAndOtherKeysDoNothingOrBeep) {
    struct Case {
        int at;
        Qt::Key key;
        int selected;
        bool beep;
    };
    const Case cases[] = {
        {3, Qt::Key_Left, 1, false},  {1, Qt::Key_Right, 3, false}, {7, Qt::Key_Right, 7, false},
        {0, Qt::Key_Left, 0, false},  {4, Qt::Key_Delete, 4, false}, {4, Qt::Key_Home, 4, false},
        {4, Qt::Key_Up, 4, false},    {4, Qt::Key_Backspace, 4, true},
    };
    for (const Case& c : cases) {
        Start("12:34:56", c.at);
        QTest::keyClick(editor, c.key);
        EXPECT_EQ(editor->text(), "12:34:56");
        EXPECT_EQ(editor->selectionStart(), c.selected) << c.at << " " << c.key;
        EXPECT_EQ(beeps.size(), c.beep ? 1u : 0u) << c.key;
    }
}

TEST_F(TimeEditCtrlTest, EnterAndEscapeGiveTheFocusBackKeepingTheText) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        parent.activateWindow();
        editor->setFocus();
        Start("00:00:30", 4);
        QTest::keyClick(editor, '1');
        QTest::keyClick(editor, key);
        QApplication::processEvents();
        EXPECT_FALSE(editor->hasFocus()) << key;
        EXPECT_EQ(editor->text(), "00:01:30");
    }
}

// Text from anywhere but the keys (a drop, the context menu's Paste, an input method's
// commit, the paste keys) would bypass the checks on every digit.
TEST_F(TimeEditCtrlTest, OnlyItsOwnKeysEditIt) {
    const QString foreign = "00-99:xx:";
    QApplication::clipboard()->setText(foreign);
    Start("00:00:30", 0);
    const QPoint inside(5, 5);
    QMimeData dropped;
    dropped.setText(foreign);
    QDragEnterEvent enter(inside, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &drop);
    EXPECT_EQ(editor->text().toStdString(), "00:00:30") << "drop";

    QContextMenuEvent menu(QContextMenuEvent::Mouse, inside, editor->mapToGlobal(inside));
    QApplication::sendEvent(editor, &menu);
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : popup->actions())
            if (action->text().contains("Paste")) action->trigger();
        popup->close();
    }
    EXPECT_EQ(editor->text().toStdString(), "00:00:30") << "menu";

    QInputMethodEvent composed;
    composed.setCommitString(foreign);
    QApplication::sendEvent(editor, &composed);
    EXPECT_EQ(editor->text().toStdString(), "00:00:30") << "input method";

    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(editor->text().toStdString(), "00:00:30") << "keys";
}
