#include "ui/dialogs/CNameSelectionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "app/model/PelzoraModel.h"
#include "tests/common/TestSupport.h"
#include "app/Messages.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/FakeModel.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/CMainDlg.h"
#include "ui/toolkit/CModalController.h"

namespace {

class NameDialogTest : public testing::Test {
protected:
    void TearDown() override { CPelzoraModel::SetVideoSrcRenameCommand({}); }

    // The rename program's stand-in: notes that it ran, then ends with `exitCode`.
    void RenameProgramEndsWith(int exitCode) {
        const std::string path = folder_.file("rename.sh");
        testsupport::WriteFile(path, "#!/bin/sh\ntouch '" + RanMarker() + "'\nexit " + std::to_string(exitCode) + "\n");
        chmod(path.c_str(), 0755);
        CPelzoraModel::SetVideoSrcRenameCommand({path});
    }
    std::string RanMarker() const { return folder_.file("ran"); }
    bool RenameRan() const { return access(RanMarker().c_str(), F_OK) == 0; }

    // Runs the dialog modally; `act` works in it once it is up. Its end code, -1 while open.
    int Run(CNameSelectionDlg& dialog, const std::function<void()>& act) {
        QTimer::singleShot(0, [&] { act(); });
        QTimer::singleShot(10000, [] { CModalController::CloseAllModalWindows(); });
        return CModalController::DoModal(dialog, nullptr);
    }

    std::pair<std::string, int> Stored() const {
        std::pair<std::string, int> stored;
        model_.GetCustomVideoSrc(stored.first, stored.second);
        return stored;
    }

    testsupport::TempFolder folder_;
    testsupport::ScopedEnv renameTimeout_{"PELZORA_RENAME_TIMEOUT_MS", "5000"};
    CPelzoraModel model_;
};

// Types the text as a keyboard would, letters outside ASCII too.
void Type(QWidget* field, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

}  // namespace

TEST_F(NameDialogTest, ARenameThatSucceedsStoresTheName) {
    RenameProgramEndsWith(0);
    BoxAnswerer boxes;
    CNameSelectionDlg dialog(&model_);
    const int result = Run(dialog, [&] {
        QTest::keyClicks(dialog.NameField(), "Studio Cam");
        EXPECT_TRUE(dialog.EnableBox()->isChecked());  // typing enables the name
        dialog.OkButton()->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(RenameRan());
    EXPECT_EQ(Stored(), (std::pair<std::string, int>{"Studio Cam", 1}));
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(NameDialogTest, AFailedRenameIsReportedKeepsTheOldNameAndStillCloses) {
    RenameProgramEndsWith(1);
    BoxAnswerer boxes;
    CNameSelectionDlg dialog(&model_);
    const int result = Run(dialog, [&] {
        QTest::keyClicks(dialog.NameField(), "Other");
        dialog.OkButton()->click();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(RenameRan());
    EXPECT_EQ(Stored(), (std::pair<std::string, int>{"", 0}));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("Error changing video source name.")) << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.captions, QStringList{"Pelzora"});
}

TEST_F(NameDialogTest, AnEmptyNameThatIsToBeUsedKeepsTheDialogOpen) {
    RenameProgramEndsWith(0);
    BoxAnswerer boxes;
    CNameSelectionDlg dialog(&model_);
    bool stillOpen = false;
    const int result = Run(dialog, [&] {
        QTest::keyClicks(dialog.NameField(), "x");
        QTest::keyClick(dialog.NameField(), Qt::Key_Backspace);
        dialog.EnableBox()->setChecked(true);
        dialog.OkButton()->click();
        stillOpen = dialog.isVisible() && CModalController::IsModalWindowOpen();
        // Unchecked, the empty name goes to the model with the flag clear: nothing to rename.
        dialog.EnableBox()->setChecked(false);
        dialog.OkButton()->click();
    });
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains("Please enter a video source name.")) << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.captions, QStringList{"Error"});
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(RenameRan());
}

TEST_F(NameDialogTest, UnacceptableCharactersAreTakenOutWithABalloon) {
    struct Case {
        const char* typed;
        const char* kept;
        bool balloon;
    } cases[] = {{"Cam_2 x", "Cam_2 x", false}, {"ab-c", "abc", true}, {"K\u00e4se!", "Kse", true}};
    for (const Case& c : cases) {
        QToolTip::hideText();
        CNameSelectionDlg dialog(&model_);
        dialog.show();
        Type(dialog.NameField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.NameField()->text(), QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(QToolTip::isVisible(), c.balloon) << c.typed;
        if (c.balloon) {
            EXPECT_TRUE(QToolTip::text().contains(CNameSelectionDlg::kInvalidTitle));
        }
        dialog.reject();
    }
    EXPECT_EQ(CNameSelectionDlg::FilterName("a-b.c/d e_f9"), "abcd e_f9");
}

TEST_F(NameDialogTest, TheBoxFollowsTheFieldWhileNothingIsStored) {
    CNameSelectionDlg dialog(&model_);
    dialog.show();
    QTest::keyClicks(dialog.NameField(), "a");
    EXPECT_TRUE(dialog.EnableBox()->isEnabled());
    EXPECT_TRUE(dialog.EnableBox()->isChecked());
    QTest::keyClick(dialog.NameField(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog.EnableBox()->isEnabled());
    // Unchecking the box locks the field; checking it again frees it.
    QTest::keyClicks(dialog.NameField(), "b");
    QTest::mouseClick(dialog.EnableBox(), Qt::LeftButton, {}, QPoint(8, dialog.EnableBox()->height() / 2));
    EXPECT_FALSE(dialog.NameField()->isEnabled());
    QTest::mouseClick(dialog.EnableBox(), Qt::LeftButton, {}, QPoint(8, dialog.EnableBox()->height() / 2));
    EXPECT_TRUE(dialog.NameField()->isEnabled());
}

TEST_F(NameDialogTest, AStoredNameNotInUseOpensLocked) {
    RenameProgramEndsWith(0);
    ASSERT_EQ(model_.ChooseVideoSrcName(0, "Kept", 1), kOk);
    ASSERT_EQ(model_.ChooseVideoSrcName(0, "Kept", 0), kOk);
    CNameSelectionDlg dialog(&model_);
    EXPECT_EQ(dialog.NameField()->text(), "Kept");
    EXPECT_FALSE(dialog.EnableBox()->isChecked());
    EXPECT_FALSE(dialog.NameField()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "Custom Video Source Name");
}

TEST(NameDialogCommand, TheMainWindowRunsTheDialogModallyOverItselfAfterClosingOtherModalWindows) {
    FakeModel model;
    CMainDlg window(&model);
    ASSERT_TRUE(window.Create());
    Dialog other;
    QString title;
    bool modalOverWindow = false;
    QTimer::singleShot(0, [&] {
        window.SendMessage(WM_COMMAND, CMainDlg::kCmdCustomVideoSourceName);
    });
    // Once the other modal window has been closed, the name dialog runs in its place.
    QTimer::singleShot(50, [&] {
        if (auto* dialog = dynamic_cast<CNameSelectionDlg*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            modalOverWindow = dialog->parentWidget() == &window && CModalController::IsModalWindowOpen();
            dialog->reject();
        }
    });
    EXPECT_EQ(CModalController::DoModal(other, nullptr), 0);  // ended from outside
    EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, "Custom Video Source Name");
    EXPECT_TRUE(modalOverWindow);
}
