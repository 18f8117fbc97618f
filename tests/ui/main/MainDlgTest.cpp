#include "ui/CMainDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "tests/ui/main/FakeModel.h"
#include "ui/CVideoRendererWindow.h"

using namespace std::chrono_literals;

namespace {

void ProcessEvents() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

LResult SendCopyData(CMainDlg& window, uintptr_t dwData, const std::string& text) {
    return window.SendMessage(WM_COPYDATA, 0, static_cast<LParam>(dwData), CopyDataBlock{dwData, text});
}

struct MainWindowFixture : testing::Test {
    FakeModel model;
    CMainDlg window{&model};
};

}  // namespace

TEST_F(MainWindowFixture, CreationBringsTheModelUpWithThePreviewAndReadsTheActiveTab) {
    model.OpenProfile();
    model.profile->SetInt("MainDlg", "ActiveTab", 1);
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.objectName(), "Pelzora_UI_Class");
    EXPECT_EQ(window.windowTitle(), "Pelzora Options");
    EXPECT_EQ(model.preview, static_cast<IPreviewWindow*>(&window.Preview()));
    EXPECT_EQ(model.mainWindow, window.handle());
    EXPECT_EQ(window.Preview().geometry(), QRect(195, 50, 320, 240));
    EXPECT_TRUE(window.IsInitialised());
    EXPECT_EQ(window.ActiveTab(), CMainDlg::kSourcesTab);
}

// A failed start shows nothing but its box, which says what failed; a second start raises
// that box, and closing it ends the run as a failure (a hidden copy would take every later
// start over).
TEST_F(MainWindowFixture, AFailedInitSaysWhatFailedAndClosingTheBoxEndsTheRun) {
    model.initResult = kFail;
    model.initFailure = "The frame channel \"no/such/channel\" could not be opened (its lock: no such thing).";
    ASSERT_TRUE(window.Create());
    window.show();
    ProcessEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.IsInitialised());
    QMessageBox* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown = box;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "Initialization error");
    EXPECT_EQ(shown->windowTitle(), "Pelzora");
    EXPECT_EQ(shown->icon(), QMessageBox::Critical);
    EXPECT_TRUE(shown->informativeText().contains(QString::fromStdString(model.initFailure))) << shown->informativeText().toStdString();
    // A package handed over opens nothing: the dialog's result would go to panes that do
    // not exist. The add-effect button does the same.
    SendCopyData(window, COPYDATA_OPEN_EFFECT, "/p/x.pzf");
    window.SendMessage(WM_COMMAND, CMainDlg::kCmdAddEffect);
    ProcessEvents();
    EXPECT_TRUE(window.PendingEffectFiles().empty());
    // A second start brings the box back, not an empty window.
    shown->hide();
    window.ShowAndRaise();
    ProcessEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(shown->isVisible());

    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10s);
    QTimer::singleShot(0, shown, [shown] { shown->button(QMessageBox::Ok)->click(); });
    EXPECT_EQ(QApplication::exec(), 1);
}

TEST_F(MainWindowFixture, ShowingAndHidingTellTheModelAndPickTheTrayIcon) {
    ASSERT_TRUE(window.Create());
    model.calls.clear();
    window.show();
    EXPECT_EQ(window.TrayIconResource(), 111);
    window.close();  // the close box only hides
    ProcessEvents();
    EXPECT_EQ(window.TrayIconResource(), 113);
    model.clientCount = 1;
    window.SendMessage(WM_SOURCES_CHANGED, 2);
    EXPECT_EQ(window.TrayIconResource(), 111);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"NotifyWindowVisible(1)", "NotifyWindowVisible(0)"}));
}

TEST_F(MainWindowFixture, SourcesChangedRereadsTheCamerasOnlyForDeviceChanges) {
    ASSERT_TRUE(window.Create());
    for (WParam kind : {WParam{0}, WParam{1}, WParam{2}, WParam{3}}) {
        model.calls.clear();
        EXPECT_EQ(window.SendMessage(WM_SOURCES_CHANGED, kind), 0);
        EXPECT_EQ(model.calls.size(), kind <= 1 ? 1u : 0u) << kind;
    }
}

TEST_F(MainWindowFixture, PackageHandOverIsCheckedAndKeptForTheAddEffectDialog) {
    model.OpenProfile();
    model.profile->SetInt("MainDlg", "ActiveTab", 1);
    ASSERT_TRUE(window.Create());
    struct Case {
        uintptr_t dwData;
        std::string path;
        bool kept;
    };
    const Case cases[] = {
        {1122, "/other/block.pzf", false},
        {COPYDATA_OPEN_EFFECT, std::string("/a\0b.pzf", 8), false},
        {COPYDATA_OPEN_EFFECT, "/" + std::string(CMainDlg::kMaxPackagePath, 'x'), false},
        {COPYDATA_OPEN_EFFECT, "/" + std::string(CMainDlg::kMaxPackagePath - 1, 'x'), true},
        {COPYDATA_OPEN_EFFECT, "/home/u/Über effects/fire.pzf", true},
    };
    for (const Case& c : cases) {
        window.PendingEffectFiles().clear();
        EXPECT_EQ(SendCopyData(window, c.dwData, c.path), 1);
        ProcessEvents();
        ASSERT_EQ(window.PendingEffectFiles().size(), c.kept ? 1u : 0u) << c.path.size();
        if (c.kept) {
            EXPECT_EQ(window.PendingEffectFiles().front(), c.path);
        }
        EXPECT_EQ(window.ActiveTab(), c.kept ? CMainDlg::kEffectsTab : CMainDlg::kSourcesTab);
    }
}

TEST_F(MainWindowFixture, DestroyingSavesInOrderDetachesThePreviewAndEndsTheLoop) {
    model.OpenProfile();
    model.profile->SetInt("MainDlg", "ActiveTab", 1);
    ASSERT_TRUE(window.Create());
    window.show();
    model.calls.clear();
    window.SendMessage(WM_SHUTDOWN_FROM_INSTALLER);
    window.SendMessage(WM_SHUTDOWN_FROM_INSTALLER);  // a second request finds nothing to do
    EXPECT_EQ(model.calls, (std::vector<std::string>{"RemoveOutputEffectOfCategory(Backgrounds)",
                                                     "SavePersistentSettings", "SetPreviewWindow(null)"}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.IsInitialised());
    EXPECT_NE(testsupport::ReadFile(model.folder.file("Profile.xml")).find("<ActiveTab val=\"1\""),
              std::string::npos);
    // The quit was posted: the loop started afterwards ends with 0 at once.
    // The guard goes with the test, so that it cannot end a later test's loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10s);
    EXPECT_EQ(QApplication::exec(), 0);
}
