// The main window's shell on the real model with two test cameras, driven through its own
// widgets: tabs, tree, pane switching and the operations the panes call.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/LogFile.h"
#include "app/model/PelzoraModel.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/BlankPlayListItem.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/PlayList.h"
#include "pipeline/TestCameraSource.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTreeCtrl.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/Dialog.h"

using shelltest::RecordingPane;
using shelltest::ShellFixture;

namespace {

struct MainShellTest : ShellFixture {
    CCustomTreeCtrl& Tree() { return window_->Tree(); }
    bool Shown(PaneId id) { return !window_->GetPane(id)->isHidden(); }
};

const std::vector<PaneId> kEffectPanes = {PaneId::kEffectBrowser, PaneId::kSelectedEffects, PaneId::kBackground};

}  // namespace

TEST_F(MainShellTest, TheActiveTabClickedAgainChangesNothing) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Movies");
    for (int tab : {CMainDlg::kSourcesTab, CMainDlg::kEffectsTab}) {
        if (window_->ActiveTab() != tab) ClickTab(tab);
        const std::string selected = SelectedText();
        const int sourcePane = window_->SourcePaneChoice();
        const int effectPane = window_->EffectPaneChoice();
        ClickTab(tab);
        CCustomButton& button = tab == CMainDlg::kSourcesTab ? window_->SourcesTabButton() : window_->EffectsTabButton();
        EXPECT_EQ(button.GetCheck(), 1) << tab;
        EXPECT_EQ(window_->ActiveTab(), tab);
        EXPECT_EQ(SelectedText(), selected);
        EXPECT_EQ(window_->SourcePaneChoice(), sourcePane);
        EXPECT_EQ(window_->EffectPaneChoice(), effectPane);
    }
}

TEST_F(MainShellTest, ACameraChildKeepsItsListIndexPastTheProgramsOwnCamera) {
    StartShell(CMainDlg::kSourcesTab);
    CCustomTreeItem* cameras = Tree().GetRootItem();
    ASSERT_EQ(Tree().GetItemText(cameras), "Cameras");
    std::vector<std::pair<std::string, uint32_t>> children;
    for (HTREEITEM child = Tree().GetChildItem(cameras); child; child = Tree().GetNextSiblingItem(child))
        children.push_back({Tree().GetItemText(child).toStdString(), Tree().GetItemData(child)});
    EXPECT_EQ(children, (std::vector<std::pair<std::string, uint32_t>>{{"Test Cam", 1001}, {"Cam B", 1002}}));
    EXPECT_TRUE(Tree().IsExpanded(cameras));

    Click("Cam B");
    VideoSourceDesc source;
    ActiveLayer()->GetVideoSource(source);
    EXPECT_EQ(source.type, VideoSourceDesc::kCamera);
    EXPECT_EQ(source.name, "Cam B");
    EXPECT_TRUE(Tree().IsItemMarked(Item("Cam B")));
    EXPECT_TRUE(Tree().IsItemMarked(cameras));
    EXPECT_FALSE(Tree().IsItemMarked(Item("Test Cam")));
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kCameraPane);
    EXPECT_TRUE(Shown(PaneId::kCamera));

    // The root itself keeps the pane that was shown.
    Click("Cameras");
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kCameraPane);
}

TEST_F(MainShellTest, BlankImageAppliesAtOnceOtherSourcesOnlyShowTheirPane) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Cam B");
    struct Case {
        const char* item;
        int pane;
        PaneId shown;
        int sourceType;
    } cases[] = {{"Movies", CMainDlg::kMoviesPane, PaneId::kMovies, VideoSourceDesc::kCamera},
                 {"Still images", CMainDlg::kStillImagesPane, PaneId::kStillImages, VideoSourceDesc::kCamera},
                 {"Snapshot images", CMainDlg::kSnapshotImagesPane, PaneId::kSnapshotImages, VideoSourceDesc::kCamera},
                 {"Desktop", CMainDlg::kDesktopPane, PaneId::kDesktop, VideoSourceDesc::kCamera},
                 {"Playlist", CMainDlg::kPlayListPane, PaneId::kPlayList, VideoSourceDesc::kCamera},
                 {"Blank image", CMainDlg::kBlankPane, PaneId::kBlank, VideoSourceDesc::kBlank}};
    for (const Case& c : cases) {
        Click(c.item);
        EXPECT_EQ(window_->SourcePaneChoice(), c.pane) << c.item;
        EXPECT_TRUE(Shown(c.shown)) << c.item;
        EXPECT_FALSE(Shown(PaneId::kCamera)) << c.item;
        EXPECT_EQ(ActiveSourceType(), c.sourceType) << c.item;
    }
    EXPECT_TRUE(Tree().IsItemMarked(Item("Blank image")));
    EXPECT_FALSE(Tree().IsItemMarked(Item("Cam B")));
    EXPECT_LT(ActiveLayer()->GetEffectIndex(ActiveLayer()->GetZoomEffect()), 0);
}

TEST_F(MainShellTest, ShowingAMediaPaneRefreshesIt) {
    StartShell(CMainDlg::kSourcesTab, {PaneId::kMovies, PaneId::kPlayList, PaneId::kDesktop});
    for (auto [item, id] : {std::pair{"Movies", PaneId::kMovies}, {"Playlist", PaneId::kPlayList}, {"Desktop", PaneId::kDesktop}}) {
        Click(item);
        EXPECT_EQ(Recorded(id)->Count("UpdateControls"), 1) << item;
    }
}

TEST_F(MainShellTest, TheBackgroundsRootShowsAnEmptyBrowserItsSubCategoryTheBackgroundPane) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    RecordingPane* browser = Recorded(PaneId::kEffectBrowser);
    Click("Backgrounds");
    EXPECT_EQ(window_->EffectPaneChoice(), CMainDlg::kBrowserPane);
    EXPECT_EQ(browser->calls.back(), "Clear");
    EXPECT_TRUE(Shown(PaneId::kEffectBrowser));
    EXPECT_TRUE(Shown(PaneId::kSelectedEffects));
    EXPECT_FALSE(Shown(PaneId::kBackground));

    Tree().Expand(Item("Backgrounds"), TVE_EXPAND);
    Click("Static");
    EXPECT_EQ(window_->EffectPaneChoice(), CMainDlg::kBackgroundBrowserPane);
    EXPECT_EQ(browser->calls.back(), "SetEffects(Backgrounds/Static)");
    EXPECT_TRUE(Shown(PaneId::kEffectBrowser));
    EXPECT_FALSE(Shown(PaneId::kSelectedEffects));
    EXPECT_TRUE(Shown(PaneId::kBackground));
    EXPECT_TRUE(Tree().IsItemMarked(Item("Static")));
    EXPECT_TRUE(Tree().IsItemMarked(Item("Backgrounds")));
}

TEST_F(MainShellTest, SpecialCategoriesShowTheirOwnPane) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    struct Case {
        const char* category;
        int choice;
        PaneId shown;
    } cases[] = {{"Date & Time", CMainDlg::kDateTimePane, PaneId::kDateTime},
                 {"Text over video", CMainDlg::kTextPane, PaneId::kText},
                 {"Drawing over video", CMainDlg::kDrawingPane, PaneId::kDrawing}};
    for (const Case& c : cases) {
        Click(c.category);
        EXPECT_EQ(window_->EffectPaneChoice(), c.choice) << c.category;
        EXPECT_TRUE(Shown(c.shown)) << c.category;
        EXPECT_FALSE(Shown(PaneId::kEffectBrowser)) << c.category;
        // Their single sub-category has no item of its own.
        EXPECT_EQ(Tree().GetChildItem(Item(c.category)), nullptr) << c.category;
    }
}

TEST_F(MainShellTest, ATabRoundTripRestoresExpansionAndSelection) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    Tree().Expand(Item("Backgrounds"), TVE_EXPAND);
    Click("Dynamic");
    const bool effectsExpanded = Tree().IsExpanded(Item("Effects"));
    ClickTab(CMainDlg::kSourcesTab);
    ClickTab(CMainDlg::kEffectsTab);
    EXPECT_EQ(SelectedText(), "Dynamic");
    EXPECT_EQ(Tree().GetParentItem(Tree().GetSelectedItem()), Item("Backgrounds"));
    EXPECT_TRUE(Tree().IsExpanded(Item("Backgrounds")));
    EXPECT_EQ(Tree().IsExpanded(Item("Effects")), effectsExpanded);
    EXPECT_TRUE(Tree().IsItemMarked(Tree().GetSelectedItem()));
}

TEST_F(MainShellTest, ARestoredChildThatVanishedGivesTheLastChild) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Cam B");
    ClickTab(CMainDlg::kEffectsTab);
    // "Cam B" goes away while the Effects tab is shown; the layer falls back to the other.
    CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>("Test Cam=smpte"));
    model_->UpdateCamerasList();
    ClickTab(CMainDlg::kSourcesTab);
    EXPECT_EQ(SelectedText(), "Test Cam");
}

TEST_F(MainShellTest, AnUnchangedRefreshDoesNotRunTheHandlerAgain) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    Tree().Expand(Item("Backgrounds"), TVE_EXPAND);
    Click("Static");
    RecordingPane* browser = Recorded(PaneId::kEffectBrowser);
    const size_t before = browser->calls.size();
    window_->RefreshEffectsTree();
    EXPECT_EQ(browser->calls.size(), before);
    EXPECT_EQ(SelectedText(), "Static");
}

TEST_F(MainShellTest, ApplyingASourceKeepsTheTreeAndTellsEveryPaneOnce) {
    std::vector<PaneId> all;
    for (int id = 0; id < kPaneCount; ++id) all.push_back(static_cast<PaneId>(id));
    StartShell(CMainDlg::kSourcesTab, all);
    Click("Movies");
    Tree().Expand(Tree().GetRootItem(), TVE_COLLAPSE);

    VideoSourceDesc camera;
    camera.type = VideoSourceDesc::kCamera;
    camera.name = "Test Cam";
    window_->ApplyVideoSource(camera, -1, true);

    EXPECT_EQ(SelectedText(), "Movies");
    EXPECT_FALSE(Tree().IsExpanded(Tree().GetRootItem()));
    EXPECT_TRUE(Tree().IsItemMarked(Item("Test Cam")));
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kCameraPane);
    EXPECT_GE(ActiveLayer()->GetEffectIndex(ActiveLayer()->GetZoomEffect()), 0);
    for (PaneId id : all) EXPECT_EQ(Recorded(id)->messages[WM_SOURCE_CHANGED], 1) << static_cast<int>(id);

    // A layer that does not exist: nothing at all.
    window_->ApplyVideoSource(camera, 5, true);
    EXPECT_EQ(Recorded(PaneId::kMovies)->messages[WM_SOURCE_CHANGED], 1);
}

TEST_F(MainShellTest, AddingToThePlayListReachesTheLayersListAndThePane) {
    StartShell(CMainDlg::kSourcesTab, {PaneId::kPlayList});
    CPlayList* playList = ActiveLayer()->GetPlayList(VideoSourceDesc::kUserPlaylist)->GetPlayList();
    const int before = playList->GetItemCount();
    window_->AddToPlayList(CPlayListItemRef::Make<CBlankPlayListItem>(*playList, 0x0000FF, 5000));
    EXPECT_EQ(playList->GetItemCount(), before + 1);
    EXPECT_EQ(Recorded(PaneId::kPlayList)->Count("AddItemRow"), 1);
}

TEST_F(MainShellTest, AModalWindowKeepsTheWizardAndTheBalloonAway) {
    StartShell();
    const std::string notice = std::string(CMainDlg::kTrayTitle) + "|" + CMainDlg::kSnapshotNotice;
    window_->SendMessage(WM_SNAPSHOT_NEEDED, 1);
    ASSERT_EQ(tray_->balloons, std::vector<std::string>{notice});
    bool checked = false;
    Dialog modal;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(window_->ShowSnapshotWizard(nullptr), kOk);
        window_->SendMessage(WM_SNAPSHOT_NEEDED, 1);
        window_->SendMessage(WM_TRAY_NOTIFY, 0, NIN_BALLOONUSERCLICK);
        EXPECT_EQ(dialogs_.wizardRuns, 0);
        EXPECT_EQ(tray_->balloons, std::vector<std::string>{notice});
        // Taking the balloon back still goes through.
        window_->SendMessage(WM_SNAPSHOT_NEEDED, 0);
        EXPECT_EQ(tray_->balloons, (std::vector<std::string>{notice, "|"}));
        checked = true;
        modal.EndDialog(IDCANCEL);
    });
    CModalController::DoModal(modal, window_.get());
    EXPECT_TRUE(checked);

    window_->SendMessage(WM_SNAPSHOT_NEEDED, 1);
    EXPECT_EQ(tray_->balloons.back(), notice);
    window_->SendMessage(WM_TRAY_NOTIFY, 0, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(dialogs_.wizardRuns, 1);
}

// A running background says "works again" with every frame it replaces (25 a second): at the
// default log level that writes nothing, and it takes back only a balloon that is up, once.
TEST_F(MainShellTest, TheNoticeOfEveryReplacedFrameNeitherLogsNorTouchesTheTray) {
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    g_LogFile.SetLevel(0);
    StartShell();
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) window_->SendMessage(WM_SNAPSHOT_NEEDED, 0);
    };
    frames(50);
    EXPECT_TRUE(tray_->balloons.empty());
    window_->SendMessage(WM_SNAPSHOT_NEEDED, 1);
    frames(50);
    EXPECT_EQ(tray_->balloons,
              (std::vector<std::string>{std::string(CMainDlg::kTrayTitle) + "|" + CMainDlg::kSnapshotNotice, "|"}));
    g_LogFile.Close();
    const std::string log = testsupport::ReadFile(logFolder.file("error.log"));
    size_t entries = 0;
    for (size_t at = log.find("Entering: CMainDlg::OnSnapshotNeeded"); at != std::string::npos;
         at = log.find("Entering: CMainDlg::OnSnapshotNeeded", at + 1))
        ++entries;
    EXPECT_EQ(entries, 1u) << "only the request is traced at level 0";
}

TEST_F(MainShellTest, TheTrayIconFollowsVisibilityFromTheEndOfTheStart) {
    StartShell();
    EXPECT_EQ(tray_->icons, std::vector<int>{113});
    window_->show();
    window_->hide();
    EXPECT_EQ(tray_->icons, (std::vector<int>{113, 111, 113}));
    window_->DestroyWindow();
    EXPECT_EQ(tray_->icons.back(), 0);
}

// The failed-save box names what was not saved, not every choice of the day when one list
// alone failed. An end from a signal shows no box (nobody may be there to close it): the
// next start's window tells it, once.
TEST_F(MainShellTest, AFailedSaveIsToldByNameAndASignalsEndLeavesItToTheNextStart) {
    testsupport::TempFolder state;
    const testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    const std::string list = dataHome_.file("Pelzora/Settings/Layer0/PlaylistImages.pst");
    const std::vector<FailedSave> failed{{list, std::strerror(ENOSPC)}};
    auto toldOfList = [&](QString text) {
        text.remove(u'\n');  // a long line is broken to fit the screen
        return text.contains(QString::fromStdString(list)) && text.contains(std::strerror(ENOSPC)) &&
               !text.contains("Today's choices");
    };
    {
        StartShell();
        model_->failedSaves = failed;
        BoxAnswerer boxes;
        window_->DestroyWindow();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(toldOfList(boxes.texts.front())) << boxes.texts.front().toStdString();
        StopShell();
    }
    {
        StartShell();
        model_->failedSaves = failed;
        BoxAnswerer boxes;
        window_->EndFromSignal();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
        StopShell();
    }
    auto shownBoxes = [&] {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) texts << box->text();
        return texts;
    };
    StartShell();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            ProcessEvents();
            return !shownBoxes().isEmpty();
        },
        std::chrono::seconds(5)))
        << "the next start told nothing";
    ASSERT_EQ(shownBoxes().size(), 1);
    EXPECT_TRUE(toldOfList(shownBoxes().front())) << shownBoxes().front().toStdString();
    StopShell();
    StartShell();
    ProcessEvents();
    EXPECT_TRUE(shownBoxes().isEmpty()) << "told a second time";
}

// Whatever ends the failed saves' box of a normal end, what nobody saw is told at the next
// start: a box that pressed OK by itself after its minute, or one a signal ended at once,
// leaves the failures kept; a person's OK takes them back.
TEST_F(MainShellTest, FailedSavesNobodySawAreToldAtTheNextStart) {
    testsupport::TempFolder state;
    const testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    const std::vector<FailedSave> failed{{dataHome_.file("Pelzora/Settings/Profile.xml"), std::strerror(EROFS)}};
    enum class End { kPersonPressesOk, kCountdownRunsOut, kSignalWhileShown };
    struct Case {
        const char* what;
        End end;
        bool toldAtTheNextStart;
    } cases[] = {{"a person presses OK", End::kPersonPressesOk, false},
                 {"the box's minute runs out", End::kCountdownRunsOut, true},
                 {"a signal comes while it shows", End::kSignalWhileShown, true}};
    auto shownBoxes = [&] {
        QStringList texts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) texts << box->text();
        return texts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartShell();
        model_->failedSaves = failed;
        bool shown = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || shown) return;
            shown = true;
            switch (c.end) {
            case End::kPersonPressesOk: box->ButtonById(IDOK)->click(); break;
            case End::kCountdownRunsOut:
                while (box->SecondsLeft() > 0) box->CountdownTick();  // what its 1 s timer does
                break;
            case End::kSignalWhileShown: window_->EndFromSignal(); break;
            }
        });
        driver.start(10);
        const auto ending = std::chrono::steady_clock::now();
        window_->DestroyWindow();
        driver.stop();
        EXPECT_TRUE(shown);
        // Fixed, not stretched with the load: below the box's own 60 s, an end that waited the
        // countdown out must show whatever the load.
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(45))
            << "the end waited for the box's own countdown";
        StopShell();

        StartShell();
        if (c.toldAtTheNextStart) {
            ASSERT_TRUE(testsupport::WaitUntil(
                [&] {
                    ProcessEvents();
                    return !shownBoxes().isEmpty();
                },
                std::chrono::seconds(5)))
                << "the next start did not tell the failed save";
            ASSERT_EQ(shownBoxes().size(), 1);
            EXPECT_TRUE(shownBoxes().front().contains("When it last ended")) << shownBoxes().front().toStdString();
            EXPECT_TRUE(shownBoxes().front().contains(std::strerror(EROFS))) << shownBoxes().front().toStdString();
        } else {
            ProcessEvents();
            EXPECT_TRUE(shownBoxes().isEmpty()) << "told again what the user saw";
        }
        StopShell();
    }
}

// The failed saves' box stays inside the screen however long the paths it names: its lines
// are broken to fit, and nothing of the text is left out. Its OK button counts the seconds to
// its own end in plain words.
TEST_F(MainShellTest, TheFailedSavesBoxFitsTheScreenWithLongPaths) {
    std::vector<FailedSave> failed;
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/data/" + std::string(size_t(120 + 60 * i), char('a' + i)) + "/nested/" +
                                 std::string(150, char('k' + i)) + "/Playlist" + std::to_string(i) + ".pst";
        failed.push_back({path, "Couldn't write \"" + path + "\": " + std::strerror(EROFS)});
    }
    StartShell();
    model_->failedSaves = failed;
    QString markup, okText;
    int width = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        markup = box->MessageMarkup();
        width = box->frameGeometry().width();
        okText = box->ButtonById(IDOK)->text();
        box->ButtonById(IDOK)->click();
    });
    answerer.start(10);
    window_->DestroyWindow();
    answerer.stop();
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    ASSERT_FALSE(markup.isEmpty()) << "no box was shown";
    EXPECT_LE(width, screenWidth);
    const QString whole = QString(markup).remove(u'\n');
    for (const FailedSave& save : failed) EXPECT_TRUE(whole.contains(QString::fromStdString(save.reason))) << save.path;
    EXPECT_TRUE(okText.startsWith("OK (") && okText.endsWith(")")) << okText.toStdString();
    StopShell();
}

// The box names eight files with their reasons and counts the rest, one file as one.
TEST_F(MainShellTest, TheFailedSavesBoxCountsTheFilesItDoesNotNameInTheRightNumber) {
    struct Case {
        int failures;
        const char* counted;
    };
    for (const Case c : {Case{9, "and 1 more file (see the log)"}, Case{10, "and 2 more files (see the log)"}}) {
        SCOPED_TRACE(c.failures);
        StartShell();
        std::vector<FailedSave> failed;
        for (int i = 0; i < c.failures; ++i) failed.push_back({"/f/" + std::to_string(i), std::strerror(ENOSPC)});
        model_->failedSaves = failed;
        BoxAnswerer boxes;
        window_->DestroyWindow();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.front().contains(c.counted)) << boxes.texts.front().toStdString();
        StopShell();
    }
}

// The start's box on stored lists read in part counts in the right number: one list, one item.
TEST_F(MainShellTest, TheBoxOnListsReadInPartCountsInTheRightNumber) {
    const std::string folder = dataHome_.file("Pelzora/Settings/Layer0");
    struct Case {
        std::vector<std::pair<const char*, const char*>> lists;  // file, item type
        const char* heading;
        const char* kept;
    };
    const Case cases[] = {
        {{{"/PlaylistImages.pst", "Image"}}, "A stored playlist could not be read whole.", "Its list holds"},
        {{{"/PlaylistMovies.pst", "Movie"}, {"/PlaylistImages.pst", "Image"}},
         "Stored playlists could not be read whole.",
         "Their lists hold"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (const auto& [file, type] : c.lists)
            testsupport::WriteFile(folder + file, std::string("<PlayList><PlayListItems><PlayListItem Type=\"") + type +
                                                      "\" Name=\"/p/1\" Duration=\"5000\"/><PlayListItem Type=\"" +
                                                      type + "\" Name=\"/p/2\"/></PlayListItems></PlayList>");
        StartShell();
        QMessageBox* box = nullptr;
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                ProcessEvents();
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible()) box = shown;
                return box != nullptr;
            },
            std::chrono::seconds(5)))
            << "the start told nothing";
        EXPECT_EQ(box->text().toStdString(), c.heading);
        const QString told = box->informativeText();
        EXPECT_TRUE(told.startsWith(c.kept)) << told.toStdString();
        EXPECT_EQ(told.count("(1 item could not be read)"), c.lists.size()) << told.toStdString();
        StopShell();
    }
}

TEST_F(MainShellTest, APreviewPressTurnsDrawingOnOnlyWithTheDrawingPaneShown) {
    StartShell();
    CVideoProcessor* processor = real_->GetVideoProcessor();
    CEffectCategory* category = processor->GetEffectLibrary()->FindCategory("Drawing over video");
    CBaseVideoEffect* draw = category->FindSubCategory("Drawing over video")->GetEffect(0);
    window_->SendMessage(WM_PREVIEW_LBUTTONDOWN);
    EXPECT_LT(processor->GetEffectIndex(draw), 0);
    Click("Drawing over video");
    window_->SendMessage(WM_PREVIEW_LBUTTONDOWN);
    EXPECT_GE(processor->GetEffectIndex(draw), 0);
    window_->SendMessage(WM_PREVIEW_LBUTTONUP);
}

TEST_F(MainShellTest, EffectNoticesReachTheBrowserListAndEffectPanes) {
    StartShell(CMainDlg::kEffectsTab, {PaneId::kEffectBrowser, PaneId::kSelectedEffects, PaneId::kText});
    auto* effect = reinterpret_cast<CBaseVideoEffect*>(0x10);  // only passed along
    window_->SendMessage(WM_EFFECT_SELECTED, 0, 0);
    window_->SendMessage(WM_EFFECT_SELECTED, reinterpret_cast<WParam>(effect), reinterpret_cast<LParam>(effect));
    EXPECT_EQ(Recorded(PaneId::kSelectedEffects)->Count("UpdateList"), 2);
    EXPECT_EQ(Recorded(PaneId::kEffectBrowser)->Count("OnEffectSelectionChanged"), 2);
    EXPECT_EQ(Recorded(PaneId::kText)->Count("OnEffectSelected"), 2);
    window_->OnEffectRenamed(effect);
    EXPECT_EQ(Recorded(PaneId::kEffectBrowser)->Count("UpdateEffectName"), 1);
    EXPECT_EQ(Recorded(PaneId::kSelectedEffects)->Count("OnEffectRenamed"), 1);
}

TEST_F(MainShellTest, ShowSourcesTabSwitchesAndClearsTheSelection) {
    StartShell();
    window_->SendMessage(WM_SHOW_SOURCES_TAB);
    EXPECT_EQ(window_->ActiveTab(), CMainDlg::kSourcesTab);
    EXPECT_EQ(Tree().GetSelectedItem(), nullptr);
    EXPECT_EQ(window_->SourcesTabButton().GetCheck(), 1);
    EXPECT_EQ(window_->EffectsTabButton().GetCheck(), 0);
}

TEST_F(MainShellTest, TheTreeIsShorterOnTheEffectsTab) {
    StartShell();
    EXPECT_EQ(Tree().geometry(), QRect(10, 50, 173, 418));
    EXPECT_TRUE(window_->AddEffectButton().isVisibleTo(window_.get()));
    ClickTab(CMainDlg::kSourcesTab);
    EXPECT_EQ(Tree().geometry(), QRect(10, 50, 173, 447));
    EXPECT_FALSE(window_->AddEffectButton().isVisibleTo(window_.get()));
}

TEST_F(MainShellTest, CommandsOfTheTrayMenuAndTheButtons) {
    StartShell();
    auto command = [&](int id) {
        window_->SendMessage(WM_COMMAND, static_cast<WParam>(id));
        ProcessEvents();
    };
    command(CMainDlg::kCmdPopupVideoSources);
    EXPECT_EQ(window_->ActiveTab(), CMainDlg::kSourcesTab);
    EXPECT_TRUE(window_->isVisible());
    for (int hide : {CMainDlg::kCmdClose, CMainDlg::kCmdOk, CMainDlg::kCmdCancel}) {
        window_->show();
        command(hide);
        EXPECT_FALSE(window_->isVisible()) << hide;
    }
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        window_->show();
        QTest::keyClick(window_.get(), key);
        ProcessEvents();
        EXPECT_FALSE(window_->isVisible()) << key;
    }
    command(CMainDlg::kCmdPopupBringToFront);
    EXPECT_EQ(window_->ActiveTab(), CMainDlg::kEffectsTab);
    EXPECT_TRUE(window_->isVisible());

    command(CMainDlg::kCmdAddEffect);
    EXPECT_EQ(dialogs_.addEffectPaths, std::vector<std::string>{""});
    command(CMainDlg::kCmdPopupRunOnStartup);
    EXPECT_EQ(tray_->runOnStartupToggles, 1);
    command(CMainDlg::kCmdCustomVideoSourceName);
    EXPECT_EQ(dialogs_.nameDialogRuns, 1);
    window_->SendMessage(WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    EXPECT_EQ(tray_->menuOpened, 1);
    const bool updates = real_->GetUpdateChecker()->IsEnabled();
    command(CMainDlg::kCmdPopupUpdate);
    EXPECT_NE(real_->GetUpdateChecker()->IsEnabled(), updates);

    command(CMainDlg::kCmdPopupExit);
    EXPECT_FALSE(window_->IsInitialised());
    EXPECT_EQ(tray_->icons.back(), 0);
}

TEST_F(MainShellTest, HelpOpensTheInstalledPageFromTheButtonAndF1Only) {
    StartShell();
    shelltest::UrlRecorder opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    window_->show();
    window_->activateWindow();
    QApplication::setActiveWindow(window_.get());
    ProcessEvents();
    window_->SendMessage(WM_COMMAND, CMainDlg::kCmdHelp);
    QTest::keyClick(window_.get(), Qt::Key_F1);
    // The keys of the usual edit commands stay with the text field that has the focus.
    auto* field = new QLineEdit("copied text", window_->GetPane(PaneId::kSelectedEffects));
    field->show();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_TRUE(opened.urls[0].startsWith("file:///")) << opened.urls[0].toStdString();
    EXPECT_TRUE(opened.urls[0].endsWith("/Help/PelzoraHelp.html")) << opened.urls[0].toStdString();
    EXPECT_EQ(opened.urls[1], opened.urls[0]);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied text");
}

TEST_F(MainShellTest, AtStartACameraLayerHasItsZoomAndABlankLayerNone) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Cam B");
    StopShell();
    StartShell(CMainDlg::kSourcesTab);
    VideoSourceDesc source;
    ActiveLayer()->GetVideoSource(source);
    EXPECT_EQ(source.name, "Cam B");
    EXPECT_GE(ActiveLayer()->GetEffectIndex(ActiveLayer()->GetZoomEffect()), 0);
    EXPECT_TRUE(Tree().IsItemMarked(Item("Cam B")));
    // The zoom was saved with the layer's effects; a blank layer loses it at the next start.
    VideoSourceDesc blank;
    blank.type = VideoSourceDesc::kBlank;
    ActiveLayer()->SetVideoSource(blank);
    StopShell();
    StartShell();
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    EXPECT_LT(ActiveLayer()->GetEffectIndex(ActiveLayer()->GetZoomEffect()), 0);
}

TEST_F(MainShellTest, NewCamerasRebuildTheSourcesTreeAndALayerChangeMarksItsSource) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Cam B");
    CGraphMgr::SetVideoDeviceSource(std::make_shared<CTestCameraSource>(std::string(kCameras) + ";Third=snow"));
    window_->SendMessage(WM_SOURCES_CHANGED, 0);
    EXPECT_NE(Item("Third"), nullptr);
    EXPECT_EQ(SelectedText(), "Cam B");
    EXPECT_TRUE(Tree().IsItemMarked(Item("Cam B")));

    real_->SetPnPMode(1);  // a second layer, active, without a source yet
    EXPECT_EQ(Tree().GetSelectedItem(), nullptr);
    EXPECT_FALSE(Tree().IsItemMarked(Item("Cam B")));
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kNoSourcePane);
    EXPECT_TRUE(Shown(PaneId::kNoSource));
    real_->GetVideoProcessor()->SetActiveLayer(0);
    EXPECT_TRUE(Tree().IsItemMarked(Item("Cam B")));
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kCameraPane);
}

TEST_F(MainShellTest, ShowingAnEffectSelectsItsSubCategoryAndTheEffect) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    CEffectLibrary* library = real_->GetVideoProcessor()->GetEffectLibrary();
    CEffectSubCategory* colour = library->FindCategory("Effects")->FindSubCategory("Color");
    ASSERT_GT(colour->GetEffectCount(), 0);
    window_->ShowEffectInBrowser(colour->GetEffect(0));
    EXPECT_EQ(SelectedText(), "Color");
    EXPECT_EQ(Tree().GetParentItem(Tree().GetSelectedItem()), Item("Effects"));
    RecordingPane* browser = Recorded(PaneId::kEffectBrowser);
    ASSERT_GE(browser->calls.size(), 2u);
    EXPECT_EQ(browser->calls[browser->calls.size() - 2], "SetEffects(Effects/Color)");
    EXPECT_EQ(browser->calls.back(), "ShowEffect");
}

// The effect's group was collapsed: it opens, and the tab keeps the selection when the user
// leaves it and comes back.
TEST_F(MainShellTest, ShowingAnEffectUnderACollapsedGroupOpensItAndTheTabKeepsIt) {
    StartShell(CMainDlg::kEffectsTab, kEffectPanes);
    Click("Objects");
    Tree().Expand(Item("Effects"), TVE_COLLAPSE);
    CEffectLibrary* library = real_->GetVideoProcessor()->GetEffectLibrary();
    window_->ShowEffectInBrowser(library->FindCategory("Effects")->FindSubCategory("Color")->GetEffect(0));
    EXPECT_EQ(SelectedText(), "Color");
    EXPECT_TRUE(Tree().IsExpanded(Item("Effects")));
    EXPECT_FALSE(Tree().GetItemRect(Item("Color")).IsEmpty());
    ClickTab(CMainDlg::kSourcesTab);
    ClickTab(CMainDlg::kEffectsTab);
    EXPECT_EQ(SelectedText(), "Color");
}

// A source applied while the Effects tab shows (a pane's fall-back) leaves the Effects tree as
// the user had it; the Sources tab shows the new source when it opens.
TEST_F(MainShellTest, ApplyingASourceOnTheEffectsTabLeavesTheEffectsTree) {
    StartShell(CMainDlg::kSourcesTab);
    Click("Test Cam");
    ClickTab(CMainDlg::kEffectsTab);
    Click("Color");
    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, true);
    EXPECT_EQ(SelectedText(), "Color");
    EXPECT_TRUE(Tree().IsItemMarked(Item("Color")));
    EXPECT_TRUE(Tree().IsItemMarked(Item("Effects")));
    ClickTab(CMainDlg::kSourcesTab);
    ClickTab(CMainDlg::kEffectsTab);
    EXPECT_EQ(SelectedText(), "Color");
    ClickTab(CMainDlg::kSourcesTab);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    EXPECT_FALSE(Tree().IsItemMarked(Item("Test Cam")));
    EXPECT_EQ(window_->SourcePaneChoice(), CMainDlg::kBlankPane);
}

// Without a notification area nothing could bring a hidden window back: every way of closing
// it ends the program as Exit does, settings saved. With one, closing only hides.
TEST_F(MainShellTest, WithoutATrayClosingTheWindowEndsTheProgram) {
    StartShell();
    const std::string profile = real_->GetSettingsFolder() + "/Profile.xml";
    for (bool available : {true, false}) {
        std::filesystem::remove(profile);
        tray_->trayAvailable = available;
        window_->show();
        window_->SendMessage(WM_CLOSE);
        ProcessEvents();
        EXPECT_FALSE(window_->isVisible()) << available;
        EXPECT_EQ(window_->IsInitialised(), available);
    }
    EXPECT_EQ(tray_->icons.back(), 0);
    EXPECT_TRUE(std::filesystem::exists(profile));  // saved by the end of the run
}

TEST_F(MainShellTest, TheHelpPageIsTheInstalledFileWhateverItsFolderIsNamed) {
    for (const std::string folder : {"/opt/Pelzora/", "/home/a b/#1 100%/?x/"}) {
        const QUrl page = CMainDlg::HelpPage(folder);
        EXPECT_TRUE(page.isLocalFile()) << folder;
        EXPECT_EQ(page.toLocalFile().toStdString(), folder + "Help/PelzoraHelp.html");
    }
}

TEST_F(MainShellTest, AHandOverClosesModalWindowsFirstAndOpensOnTheEffectsTab) {
    StartShell(CMainDlg::kSourcesTab);
    Dialog modal;
    int modalResult = -1;
    QTimer::singleShot(0, [&] {
        window_->SendMessage(WM_COPYDATA, 0, COPYDATA_OPEN_EFFECT, CopyDataBlock{COPYDATA_OPEN_EFFECT, "/p/fire.pzf"});
    });
    modalResult = CModalController::DoModal(modal, window_.get());
    EXPECT_EQ(modalResult, 0);  // ended from outside
    EXPECT_EQ(window_->ActiveTab(), CMainDlg::kEffectsTab);
    EXPECT_TRUE(dialogs_.addEffectPaths.empty());  // once the hand-over's message is done
    ProcessEvents();
    EXPECT_EQ(dialogs_.addEffectPaths, std::vector<std::string>{"/p/fire.pzf"});
}
