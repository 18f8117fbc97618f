// The playlist pane on the real model: adding cameras, files and folders, clicks by zone,
// removing, the duration editor, playlist files and their failures.
#include <climits>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SafeFile.h"
#include "tests/ui/panes/MediaFixture.h"
#include "ui/panes/CMoviesDlg.h"
#include "ui/panes/CPlayListDlg.h"
#include "ui/panes/CTimeEditCtrl.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CPlayListCtrl.h"

namespace fs = std::filesystem;

namespace {

using Kind = CPlayListDlg::AddKind;

struct PlayListPaneTest : panetest::MediaFixture {
    CPlayListDlg& Pane() { return *dynamic_cast<CPlayListDlg*>(window_->GetPane(PaneId::kPlayList)); }
    CPlayList& List() { return *LayerPlayList(VideoSourceDesc::kUserPlaylist); }
    void Start() {
        StartPanes();
        Click("Playlist");
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int i = 0; i < Pane().List().GetRowCount(); ++i)
            rows.push_back(Pane().List().GetRowText(i, 0).toStdString());
        return rows;
    }
    // A point of the row in that zone, found as the list finds it.
    QPoint Zone(int row, int zone) {
        CPlayListCtrl& list = Pane().List();
        const Rect rect = list.GetRowRect(row);
        const int y = (rect.top + rect.bottom) / 2;
        for (int x = rect.right - 1; x >= rect.left; --x)
            if (list.HitTest(x, y) == zone) return QPoint(x, y);
        ADD_FAILURE() << "no zone " << zone << " in row " << row;
        return QPoint(rect.left, y);
    }
    void HoverRow(int row) {
        CPlayListCtrl& list = Pane().List();
        const QPoint point = Zone(row, CPlayListCtrl::kRowZone);
        QMouseEvent move(QEvent::MouseMove, point, list.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
    }
    // A camera row for each name, one after another.
    void AddCameras(int count) {
        for (int i = 0; i < count; ++i) Pane().Add(Kind::kCamera, 1 + i % 2);  // 0 is the program's own
    }
};

}  // namespace

TEST_F(PlayListPaneTest, TheFirstCameraStartsTheSecondAppends) {
    Start();
    std::unique_ptr<QMenu> menu = Pane().BuildAddMenu();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    // The program's own camera is not offered; every other one is, then the submenus.
    EXPECT_EQ(texts, (QStringList{"Test Cam", "Cam B", "", "Movies", "Images", "Desktop", "Blank Image"}));
    EXPECT_FALSE(menu->actions()[6]->menu()->actions()[0]->icon().isNull());

    Pane().Add(Kind::kCamera, 1);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kUserPlaylist);
    EXPECT_EQ(List().GetActiveItemIndex(), 0);
    EXPECT_EQ(Pane().Button(CPlayListDlg::kCmdPlay)->GetCheck(), 1);
    EXPECT_EQ(Pane().List().GetActiveItem(), 0);
    Pane().Add(Kind::kCamera, 2);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Test Cam", "Cam B"}));
    EXPECT_EQ(List().GetActiveItemIndex(), 0);
    EXPECT_EQ(Pane().List().GetRowText(1, 2), "00:00:30");
}

TEST_F(PlayListPaneTest, FilesAndFoldersPlayTheLastAddedWithTheirExtensions) {
    Start();
    for (const char* name : {"1.png", "2.png", "3.png"}) Picture(name);
    AnswerFileDialog({"1.png", "2.png", "3.png"});
    Pane().Command(CPlayListDlg::kCmdImageFiles);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
    EXPECT_EQ(List().GetActiveItemIndex(), 2);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kUserPlaylist);

    const std::string folder = media_.file("mixed");
    fs::create_directory(folder);
    for (const char* name : {"a.JPG", "b.jpeg", "c.txt", "x.mpeg", "x.jpeg"}) testsupport::WriteFile(folder + "/" + name, "x");
    EXPECT_EQ(Pane().FolderFiles(folder, false), std::vector<std::string>{folder + "/a.JPG"});
    EXPECT_EQ(Pane().FolderFiles(folder, true), std::vector<std::string>{folder + "/x.mpeg"});
    AnswerFolderDialog(folder);
    Pane().Command(CPlayListDlg::kCmdImageFolder);
    EXPECT_EQ(Rows().back(), "a.JPG");
    EXPECT_EQ(List().GetActiveItemIndex(), 3);
}

TEST_F(PlayListPaneTest, ClicksActByZone) {
    Start();
    AddCameras(3);
    List().SetPlaybackMode(CPlayList::kPaused);
    // A single click on the name does nothing; a double click plays that row.
    Pane().OnListClick(2, Zone(2, CPlayListCtrl::kRowZone), false);
    EXPECT_EQ(List().GetActiveItemIndex(), 0);
    Pane().OnListClick(2, Zone(2, CPlayListCtrl::kRowZone), true);
    EXPECT_EQ(List().GetActiveItemIndex(), 2);
    EXPECT_EQ(List().GetPlaybackMode(), CPlayList::kPlaying);
    // Space plays the selected row.
    Pane().List().SelectRow(1);
    Pane().List().setFocus();
    QTest::keyClick(&Pane().List(), Qt::Key_Space);
    EXPECT_EQ(List().GetActiveItemIndex(), 1);
    // The close mark of the active row plays its successor; the time cell opens the editor.
    Pane().OnListClick(1, Zone(1, CPlayListCtrl::kCloseZone), false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Test Cam", "Test Cam"}));
    EXPECT_EQ(List().GetActiveItemIndex(), 1);
    EXPECT_EQ(Pane().List().GetActiveItem(), 1);
    Pane().OnListClick(0, Zone(0, CPlayListCtrl::kTimeZone), false);
    ASSERT_NE(Pane().Editor(), nullptr);
    EXPECT_EQ(Pane().Editor()->text(), "00:00:30");
    // The last rows removed hand the layer to its plain colour.
    Pane().DeleteItem(0);
    EXPECT_EQ(Pane().Editor(), nullptr);
    Pane().DeleteItem(0);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
}

TEST_F(PlayListPaneTest, TheDurationEditorSetsItsOwnItemOnly) {
    Start();
    AddCameras(2);
    Movie("m.avi");
    Pane().AddFiles({File("m.avi")}, true);
    // A movie's length is its own.
    Pane().EditDuration(2);
    EXPECT_EQ(Pane().Editor(), nullptr);

    // The focus moves only in a shown, active window.
    window_->show();
    QApplication::setActiveWindow(window_.get());
    Pane().EditDuration(1);
    ASSERT_NE(Pane().Editor(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Pane().Editor()->hasFocus(); }));
    Pane().Editor()->setSelection(4, 1);
    QTest::keyClick(Pane().Editor(), '1');
    QTest::keyClick(Pane().Editor(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return Pane().Editor() == nullptr; }));
    EXPECT_EQ(List().GetItem(1)->GetDuration(), 90000);
    EXPECT_EQ(Pane().List().GetRowText(1, 2), "00:01:30");

    // An editor whose item went commits nowhere; Remove all and a load close it.
    Pane().EditDuration(1);
    CPlayListItemRef edited = List().GetItem(1);
    List().DeleteItem(1);
    Pane().CommitDuration();
    EXPECT_EQ(edited->GetDuration(), 90000);
    EXPECT_EQ(List().GetItem(0)->GetDuration(), 30000);
    Pane().EditDuration(0);
    Pane().Command(CPlayListDlg::kCmdRemoveAll);
    EXPECT_EQ(Pane().Editor(), nullptr);
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(PlayListPaneTest, TooltipsMoveWithTheirRows) {
    Start();
    for (const char* name : {"1.png", "2.png", "3.png"}) Picture(name);
    Pane().AddFiles({File("1.png"), File("2.png"), File("3.png")}, false);
    Pane().DeleteItem(0);
    for (int row = 0; row < 2; ++row) {
        HoverRow(row);
        EXPECT_EQ(Pane().List().tooltipAt(Zone(row, CPlayListCtrl::kRowZone)),
                  QString::fromStdString(File(row == 0 ? "2.png" : "3.png")));
    }
}

TEST_F(PlayListPaneTest, SaveThenLoadGivesTheSameRowsPlaying) {
    Start();
    Pane().Add(Kind::kCamera, 1);
    Movie("m.avi");
    Picture("p.png");
    Pane().AddFiles({File("m.avi")}, true);
    Pane().AddFiles({File("p.png")}, false);
    const std::vector<std::string> rows = Rows();
    const std::string path = File("mine.pzl");
    ASSERT_TRUE(Pane().SaveFile(path));
    Pane().Command(CPlayListDlg::kCmdRemoveAll);
    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, false);
    List().SetPlaybackMode(CPlayList::kStopped);
    ASSERT_TRUE(Pane().LoadFile(path));
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kUserPlaylist);
    EXPECT_EQ(List().GetPlaybackMode(), CPlayList::kPlaying);
    EXPECT_EQ(Boxes(), 0);
}

TEST_F(PlayListPaneTest, TheFileDialogsNameTheirPatternOnce) {
    Start();
    const std::string playlists = "Pelzora playlist files (*.pzl)";
    EXPECT_EQ(FileDialogFilters(QFileDialog::AcceptSave, [&] { Pane().Command(CPlayListDlg::kCmdSave); }), playlists);
    EXPECT_EQ(FileDialogFilters(QFileDialog::AcceptOpen, [&] { Pane().Command(CPlayListDlg::kCmdLoad); }), playlists);
}

TEST_F(PlayListPaneTest, BadFilesGiveABoxAndLoseNothing) {
    Start();
    AddCameras(2);
    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, false);
    const std::string damaged = File("damaged.pzl");
    testsupport::WriteFile(damaged, "<playlist><item");
    const std::string huge = File("huge.pzl");
    testsupport::WriteFile(huge, std::string(17 << 20, ' '));
    for (const std::string& path : {damaged, huge, File("missing.pzl")}) {
        const int before = Boxes();
        EXPECT_FALSE(Pane().LoadFile(path)) << path;
        EXPECT_EQ(Boxes(), before + 1) << path;
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Test Cam", "Cam B"}));
        EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    }
    const std::string locked = File("locked");
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const int before = Boxes();
    const bool saved = Pane().SaveFile(locked + "/x.pzl");
    fs::permissions(locked, fs::perms::owner_all);
    if (getuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(Boxes(), before + 1);
    }
    // A disk that fills: the box says so with the system's reason, and no file is left.
    platform::testing::FailNextSafeWrites(1000);
    const bool savedOnFullDisk = Pane().SaveFile(File("full.pzl"));
    platform::testing::FailNextSafeWrites(0);
    EXPECT_FALSE(savedOnFullDisk);
    EXPECT_TRUE(WaitFor([&] { return LastBoxText().find(std::strerror(ENOSPC)) != std::string::npos; }))
        << LastBoxText();
    EXPECT_FALSE(fs::exists(File("full.pzl")));
    for (const auto& entry : fs::directory_iterator(media_.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".tmp-", 0), std::string::npos) << entry.path();
}

TEST_F(PlayListPaneTest, AMovieAddedToThePlayListFromTheMoviesPaneGetsItsRow) {
    Start();
    Movie("m.avi");
    auto& movies = *dynamic_cast<CMoviesDlg*>(window_->GetPane(PaneId::kMovies));
    Click("Movies");
    AnswerFileDialog({"m.avi"});
    movies.Command(MediaPane::kCmdOpenFiles);
    movies.Command(MediaPane::kCmdAddToPlayList);
    EXPECT_EQ(Rows(), std::vector<std::string>{"m.avi"});
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(PlayListPaneTest, RemoveSelectedRemovesTheSelectedRowOnAirOrNot) {
    Start();
    for (const char* name : {"1.png", "2.png", "3.png"}) Picture(name);
    Pane().AddFiles({File("1.png"), File("2.png"), File("3.png")}, false);
    ASSERT_EQ(List().GetActiveItemIndex(), 2);
    Pane().List().SelectRow(0);
    Pane().Command(CPlayListDlg::kCmdRemoveSelected);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2.png", "3.png"}));
    EXPECT_EQ(List().GetActiveItemIndex(), 1);

    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, false);
    Pane().List().SelectRow(1);
    Pane().Command(CPlayListDlg::kCmdRemoveSelected);
    EXPECT_EQ(Rows(), std::vector<std::string>{"2.png"});
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    Pane().List().SelectRow(-1);
    Pane().Command(CPlayListDlg::kCmdRemoveSelected);
    EXPECT_EQ(Rows(), std::vector<std::string>{"2.png"});
}

// A movie is a plain file, as a picture is: a FIFO named as one, from a folder or a playlist
// file, is refused before anything opens it (opening would wait for a writer for ever).
TEST_F(PlayListPaneTest, AMovieThatIsNoPlainFileIsNeverOpened) {
    Start();
    const std::string folder = media_.file("pipes");
    fs::create_directory(folder);
    testsupport::WatchedFifo fifo(folder + "/stuck.avi");
    AnswerFolderDialog(folder);
    Pane().Command(CPlayListDlg::kCmdMovieFolder);
    EXPECT_TRUE(WaitFor([&] { return Rows().empty(); }));

    const std::string file = File("pipe.pzl");
    testsupport::WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\">"
                                 "<PlayListItems><PlayListItem Type=\"Movie\" Name=\"" + fifo.path() +
                                     "\" Duration=\"0\"/></PlayListItems></PlayList>\n");
    ASSERT_TRUE(Pane().LoadFile(file));
    EXPECT_TRUE(WaitFor([&] { return Rows().empty(); }));
    EXPECT_GE(Boxes(), 2);
    EXPECT_FALSE(fifo.WasOpened());
}

TEST(PlayListPaneRows, ProgressIsTheTruncatedPercentageForAnyPosition) {
    struct Case {
        int64_t position;
        int64_t duration;
        const char* text;
    };
    const Case cases[] = {
        {1500, 3000, "50"},
        {2999, 3000, "99"},
        {5, 0, "0"},
        {INT64_MAX / 2, INT64_MAX, "49"},
        {INT64_MAX, INT64_MAX, "100"},
        {INT64_MAX, 1, "9223372036854775807"},
        {INT64_MIN, 1, "-9223372036854775808"},
    };
    CPlayList list;
    for (const Case& c : cases) {
        CPlayListItemRef item = CPlayListItemRef::Make<CImagePlayListItem>(list, "/a.png", c.duration);
        item->SetPosition(c.position);
        EXPECT_EQ(CPlayListDlg::ProgressText(item).toStdString(), c.text) << c.position << " / " << c.duration;
    }
}

// A movie put into the playlist from the Movies pane brings the length the program knows of
// it: its row shows it at once, and the layer's playlist keeps it for the next run, before
// the movie ever played there.
TEST_F(PlayListPaneTest, MoviesAddedFromTheMoviesPaneKeepTheirKnownLengths) {
    Start();
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=10:d=20 "
                                      "-c:v libx264 -pix_fmt yuv420p -y '" + File("long.mp4") + "'"),
              0);
    Movie("short.avi", 3);
    auto& movies = *dynamic_cast<CMoviesDlg*>(window_->GetPane(PaneId::kMovies));
    CPlayList& movieList = *LayerPlayList(VideoSourceDesc::kMovies);
    Click("Movies");
    AnswerFileDialog({"long.mp4", "short.avi"});
    movies.Command(MediaPane::kCmdOpenFiles);
    ASSERT_EQ(movieList.GetItemCount(), 2);
    // Each plays once in the pane, which learns its length as the pane's clock shows it.
    const int64_t lengths[] = {20000, 3000};
    for (int i : {1, 0}) {
        movies.OnItemActivate(i, movies.List());
        EXPECT_TRUE(WaitFor([&] { return movieList.GetItem(i)->GetDuration() == lengths[i]; }, 20000)) << i;
    }
    for (int i : {0, 1}) {
        movies.List().SetCurSel(i);
        movies.Command(MediaPane::kCmdAddToPlayList);
    }
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(Pane().List().GetRowText(0, 2).toStdString(), "00:00:20");
    EXPECT_EQ(Pane().List().GetRowText(1, 2).toStdString(), "00:00:03");
    for (int i : {0, 1}) EXPECT_EQ(List().GetItem(i)->GetDuration(), lengths[i]) << i;

    const std::string stored = dataHome_.file("Pelzora/Settings/Layer0/Playlist.pst");
    StopShell();
    const std::string saved = testsupport::ReadFile(stored);
    EXPECT_NE(saved.find("long.mp4\" Duration=\"20000\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("short.avi\" Duration=\"3000\""), std::string::npos) << saved;
    StartPanes("Playlist");
    EXPECT_EQ(Pane().List().GetRowText(0, 2).toStdString(), "00:00:20");
    EXPECT_EQ(Pane().List().GetRowText(1, 2).toStdString(), "00:00:03");
}

// A long list read from a file starts at its top, wherever the list stood before.
TEST_F(PlayListPaneTest, ALoadedLongListShowsItsTop) {
    Start();
    Picture("p.png");
    std::string items;
    for (int i = 0; i < 300; ++i)
        items += "<PlayListItem Type=\"Image\" Name=\"" + File("p.png") + "\" Duration=\"2000\" />\n";
    const std::string file = File("long.pzl");
    testsupport::WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList>\n<PlayListItems>\n" + items +
                                     "</PlayListItems>\n</PlayList>\n");
    ASSERT_TRUE(Pane().LoadFile(file));
    ASSERT_EQ(Pane().List().GetRowCount(), 300);
    EXPECT_EQ(Pane().List().TopIndex(), 0);
    // Added rows still come into view.
    Pane().AddFiles({File("p.png")}, false);
    EXPECT_GT(Pane().List().TopIndex(), 0);
}
