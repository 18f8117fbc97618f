// The new-category, codec-missing and re-encoding progress dialogs.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "pipeline/AviCoder.h"
#include "tests/common/TestSupport.h"
#include "ui/dialogs/CAviCoderProgressDlg.h"
#include "ui/dialogs/CCodecMissingDlg.h"
#include "ui/dialogs/CCreateCategoryDlg.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/toolkit/CHyperLink.h"
#include "ui/toolkit/CModalController.h"

namespace {

// Runs the dialog modally; `act` works in it once it is up. Its end code.
template <class T>
int RunModal(T& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, [&] { act(); });
    QTimer::singleShot(20000, [] { CModalController::CloseAllModalWindows(); });
    return CModalController::DoModal(dialog, nullptr);
}

void PressEscape(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Escape); }

std::string MakeMovie(const testsupport::TempFolder& folder, const std::string& name, int seconds) {
    const std::string path = folder.file(name);
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=10 -t " +
                                std::to_string(seconds) + " -pix_fmt yuv420p '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

}  // namespace

TEST(CreateCategoryDialog, OkGivesTheTextAndCancelGivesNothing) {
    struct Case {
        QString typed;
        bool pressOk;
        int result;
        QString name;
    } cases[] = {
        {"Stickers", true, 1, "Stickers"},
        {"", true, 1, ""},  // the caller judges an empty name
        {"Stickers", false, 0, ""},
    };
    for (const Case& c : cases) {
        CCreateCategoryDlg dialog;
        const int result = RunModal(dialog, [&] {
            QTest::keyClicks(dialog.NameEdit(), c.typed);
            if (c.pressOk) QTest::keyClick(dialog.NameEdit(), Qt::Key_Return);
            else PressEscape(dialog.NameEdit());
        });
        EXPECT_EQ(result, c.result) << c.typed.toStdString();
        EXPECT_EQ(dialog.Name(), c.name);
    }
}

// The dialog's font may be wider than its units allow for: the label still shows whole, ahead
// of the field, and the field stays inside the dialog.
TEST(CreateCategoryDialog, TheWholeLabelShowsAheadOfTheField) {
    CCreateCategoryDlg dialog;
    const auto* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    const QRect field = dialog.NameEdit()->geometry();
    EXPECT_LT(label->geometry().right(), field.left());
    EXPECT_LE(field.right(), dialog.width());
    EXPECT_GT(field.width(), label->fontMetrics().horizontalAdvance(QString(10, 'M')));  // room for a name
}

TEST(CreateCategoryDialog, TheFiftyFirstCharacterIsRefusedWithoutBalloon) {
    CCreateCategoryDlg dialog;
    RunModal(dialog, [&] {
        QTest::keyClicks(dialog.NameEdit(), QString(51, 'a'));
        EXPECT_EQ(dialog.NameEdit()->text().size(), 50);
        EXPECT_EQ(dialog.NameEdit()->BalloonsShown(), 0);
        QTest::keyClick(dialog.NameEdit(), Qt::Key_Minus);
        EXPECT_EQ(dialog.NameEdit()->BalloonsShown(), 0);  // refused by the limit before the filter
        dialog.OkButton()->click();
    });
    EXPECT_EQ(dialog.Name(), QString(50, 'a'));
}

TEST(CodecMissingDialog, IsAlways529WideAndEndsWithTheButtonUsed) {
    for (bool ok : {true, false}) {
        CCodecMissingDlg dialog;
        int width = 0;
        const int result = RunModal(dialog, [&] {
            width = dialog.width();
            if (ok) dialog.OkButton()->click();
            else PressEscape(&dialog);
        });
        EXPECT_EQ(width, 529);
        EXPECT_EQ(result, ok ? 1 : 2);
        EXPECT_EQ(dialog.Link()->GetHyperLink().substr(dialog.Link()->GetHyperLink().size() - 6), "/codec");
    }
}

TEST(ProgressDialog, WithoutACoderItSpinsUntilCancelled) {
    CAviCoderProgressDlg dialog;
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(dialog.ProgressBar()->minimum(), 0);
        EXPECT_EQ(dialog.ProgressBar()->maximum(), 0);  // a moving bar
        QTimer::singleShot(200, [&] { PressEscape(&dialog); });
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(dialog.FailedCoding());
}

TEST(ProgressDialog, EndsWithOneWhenTheCodingCompletedAndZeroWhenItFailed) {
    testsupport::TempFolder folder;
    const std::string good = MakeMovie(folder, "clip.mp4", 1);
    const std::string bad = folder.file("bad.mp4");
    testsupport::WriteFile(bad, std::string(4096, 'x'));
    struct Case {
        std::string source;
        int result;
        bool failed;
    } cases[] = {{good, 1, false}, {bad, 0, true}};
    for (const Case& c : cases) {
        CAviCoder coder;
        const std::string target = folder.file("out.avi");
        if (!coder.CodeFile(c.source, target)) {
            EXPECT_TRUE(c.failed) << c.source;
            continue;
        }
        CAviCoderProgressDlg dialog;
        dialog.SetCoder(&coder);
        bool finished = false;
        dialog.SetFinishingWork([&] { finished = true; });
        const int result = RunModal(dialog, [] {});
        coder.Destroy();
        EXPECT_EQ(result, c.result) << c.source;
        EXPECT_EQ(dialog.FailedCoding(), c.failed) << c.source;
        EXPECT_EQ(finished, !c.failed);
        std::filesystem::remove(target);
    }
}
