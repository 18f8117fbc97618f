// The movies, still-images and snapshot panes on the real model: what they show empty and
// filled, how they put their playlist on air, delete, fail and follow the active layer.
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SpecialFolders.h"
#include "tests/ui/panes/MediaFixture.h"
#include "ui/panes/CMoviesDlg.h"
#include "ui/panes/CPlayListDlg.h"
#include "ui/panes/CSnapshotImagesDlg.h"
#include "ui/panes/CStillImagesDlg.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomTrackBarCtrl.h"
#include "ui/toolkit/CCustomTreeCtrl.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/CPlayListCtrl.h"

namespace fs = std::filesystem;

namespace {

struct MediaPanesTest : panetest::MediaFixture {
    void SetUp() override {
        MediaFixture::SetUp();
        CStillImagesDlg::ResetDelay();
        CSnapshotImagesDlg::ResetDelay();
    }
    CMoviesDlg& Movies() { return *dynamic_cast<CMoviesDlg*>(window_->GetPane(PaneId::kMovies)); }
    CStillImagesDlg& Stills() { return *dynamic_cast<CStillImagesDlg*>(window_->GetPane(PaneId::kStillImages)); }
    CSnapshotImagesDlg& Snapshots() {
        return *dynamic_cast<CSnapshotImagesDlg*>(window_->GetPane(PaneId::kSnapshotImages));
    }
    CPlayList& MoviesList() { return *LayerPlayList(VideoSourceDesc::kMovies); }
    CPlayList& StillsList() { return *LayerPlayList(VideoSourceDesc::kStillImages); }
    CPlayList& SnapshotsList() { return *LayerPlayList(VideoSourceDesc::kSnapshots); }
    static bool Shown(QWidget* widget) { return widget && !widget->isHidden(); }
    static bool Enabled(QWidget* widget) { return widget && widget->isEnabled(); }
    void OpenMovies(const std::vector<std::string>& names) {
        for (const std::string& name : names) Movie(name);
        AnswerFileDialog(names);
        Movies().Command(MediaPane::kCmdOpenFiles);
    }
    void OpenPictures(const std::vector<std::string>& names) {
        for (const std::string& name : names) Picture(name);
        AnswerFileDialog(names);
        Stills().Command(MediaPane::kCmdOpenFiles);
    }
    std::string SnapshotFile(const std::string& name) { return CSnapshotImagesDlg::SnapshotFolder() + name; }
    struct ActivationCounter : MessageTarget {
        int activations = 0;
        LResult onMessage(Message& message) override {
            if (message.id == WM_PLAYLIST_ITEM_ACTIVATED) ++activations;
            return 0;
        }
    };
    std::vector<std::string> Labels(CIconListCtrl& list) {
        std::vector<std::string> labels;
        for (int i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i).toStdString());
        return labels;
    }
};

}  // namespace

TEST_F(MediaPanesTest, EmptyPanesShowOnlyTheirStartingControls) {
    StartPanes("Movies");
    CMoviesDlg& movies = Movies();
    EXPECT_TRUE(Shown(movies.Button(MediaPane::kCmdOpenNew)));
    EXPECT_FALSE(Shown(&movies.List()));
    EXPECT_FALSE(Enabled(movies.Button(MediaPane::kCmdPlay)));
    EXPECT_FALSE(Enabled(movies.Button(MediaPane::kCmdStop)));
    EXPECT_TRUE(Enabled(movies.Button(MediaPane::kCmdLoop)));
    EXPECT_TRUE(Enabled(movies.Button(MediaPane::kCmdMute)));
    EXPECT_FALSE(movies.PositionSlider().isEnabled());
    EXPECT_EQ(movies.TimeText(), "00:00:00/00:00:00");

    Click("Still images");
    std::vector<QWidget*> shown;
    for (QWidget* child : Stills().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (Shown(child)) shown.push_back(child);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Stills().Button(MediaPane::kCmdOpenNew));

    Click("Snapshot images");
    shown.clear();
    for (QWidget* child : Snapshots().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (Shown(child)) shown.push_back(child);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(Shown(Snapshots().Button(CSnapshotImagesDlg::kCmdSnapshot)));
    EXPECT_TRUE(Shown(Snapshots().Button(CSnapshotImagesDlg::kCmdSave)));
    EXPECT_FALSE(Enabled(Snapshots().Button(CSnapshotImagesDlg::kCmdSave)));
}

TEST_F(MediaPanesTest, OpenedMoviesPlayTheLastAndPlayToggles) {
    StartPanes("Movies");
    OpenMovies({"a.avi", "b.avi"});
    ASSERT_EQ(MoviesList().GetItemCount(), 2);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kMovies);
    EXPECT_EQ(MoviesList().GetActiveItemIndex(), 1);
    EXPECT_EQ(Movies().List().GetCheckedItems(), std::vector<int>{1});
    EXPECT_EQ(Labels(Movies().List()), (std::vector<std::string>{"a.avi", "b.avi"}));
    EXPECT_TRUE(Shown(&Movies().List()));
    EXPECT_FALSE(Shown(Movies().Button(MediaPane::kCmdOpenNew)));
    EXPECT_EQ(Movies().Button(MediaPane::kCmdPlay)->GetCheck(), 1);
    EXPECT_TRUE(Movies().PositionSlider().isEnabled());

    Movies().Command(MediaPane::kCmdPlay);
    EXPECT_EQ(MoviesList().GetPlaybackMode(), CPlayList::kPaused);
    EXPECT_EQ(Movies().Button(MediaPane::kCmdPlay)->GetCheck(), 0);
    Movies().Command(MediaPane::kCmdPlay);
    EXPECT_EQ(MoviesList().GetPlaybackMode(), CPlayList::kPlaying);

    // The length is known once the movie is open: the label runs against it.
    EXPECT_TRUE(WaitFor([&] { return Movies().TimeText().endsWith("/00:00:02"); })) << Movies().TimeText().toStdString();
    // A held thumb freezes the label until it is let go.
    Movies().OnSliderScroll(Movies().PositionSlider(), CMoviesDlg::kThumbTrack);
    const QString frozen = Movies().TimeText();
    ASSERT_TRUE(WaitFor([&] { return MoviesList().GetActiveItem()->GetPosition() >= 1100; }));
    Movies().UpdateTime();
    EXPECT_EQ(Movies().TimeText(), frozen);
    Movies().OnSliderScroll(Movies().PositionSlider(), CMoviesDlg::kThumbPosition);
    EXPECT_FALSE(Movies().IsDragging());

    // Off air the slider rests at 0, disabled.
    Click("Blank image");
    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, false);
    EXPECT_FALSE(Movies().PositionSlider().isEnabled());
    EXPECT_EQ(Movies().PositionSlider().value(), 0);
    EXPECT_EQ(Movies().TimeText(), "00:00:00/00:00:00");
}

// The time follows the playing movie only where it can be seen: hidden, the pane leaves it
// (and the graph) alone; shown again, it is up to date at once.
TEST_F(MediaPanesTest, AHiddenMoviesPaneLeavesItsTimeAloneAndCatchesUpWhenShown) {
    StartPanes("Movies");
    Movie("long.avi", 4);
    OpenMovies({"long.avi"});
    ASSERT_TRUE(WaitFor([&] { return Movies().TimeText().endsWith("/00:00:04"); })) << Movies().TimeText().toStdString();
    window_->hide();
    const QString hidden = Movies().TimeText();
    ASSERT_TRUE(WaitFor([&] { return MoviesList().GetActiveItem()->GetPosition() >= 2500; }));
    EXPECT_EQ(Movies().TimeText(), hidden);
    window_->show();
    EXPECT_NE(Movies().TimeText(), hidden);
    EXPECT_TRUE(Movies().TimeText().startsWith("00:00:0")) << Movies().TimeText().toStdString();
}

TEST_F(MediaPanesTest, VolumeSliderLowestMeansSilence) {
    StartPanes("Movies");
    CCustomTrackBarCtrl& volume = Movies().VolumeSlider();
    for (const auto& [position, level] : std::vector<std::pair<int, int>>{{-1200, -1200}, {-3000, -10000}, {0, 0}}) {
        volume.setValue(position);
        Movies().OnSliderScroll(volume, 0);
        EXPECT_EQ(MoviesList().GetVolumeLevel(), level) << position;
    }
}

TEST_F(MediaPanesTest, TimesAreHoursMinutesSecondsAndAnUnknownLengthIsZero) {
    for (const auto& [milliseconds, text] : std::vector<std::pair<int64_t, QString>>{
             {-1, "00:00:00"}, {0, "00:00:00"}, {999, "00:00:00"}, {3723000, "01:02:03"}, {360000000, "100:00:00"}})
        EXPECT_EQ(CMoviesDlg::FormatTime(milliseconds), text) << milliseconds;
}

TEST_F(MediaPanesTest, DeletingTheLastItemOnAirGivesTheBlankSourceElsewhereLeavesTheLayer) {
    StartPanes("Movies");
    OpenMovies({"a.avi"});
    ASSERT_EQ(ActiveSourceType(), VideoSourceDesc::kMovies);
    Movies().DeleteItem(0);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    EXPECT_TRUE(Shown(Movies().Button(MediaPane::kCmdOpenNew)));

    // Pictures while the layer shows a camera.
    Click("Still images");
    Picture("p.png");
    StillsList().InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(StillsList(), File("p.png"), 2000), 0);
    Stills().FillList();
    VideoSourceDesc camera;
    camera.type = VideoSourceDesc::kCamera;
    camera.name = "Test Cam";
    window_->ApplyVideoSource(camera, -1, false);
    Stills().DeleteItem(0);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kCamera);
    EXPECT_EQ(StillsList().GetItemCount(), 0);
}

TEST_F(MediaPanesTest, ThreePicturesPlayTheLastAndFoldersTakeTheirExtensions) {
    StartPanes("Still images");
    OpenPictures({"1.png", "2.png", "3.png"});
    EXPECT_EQ(StillsList().GetItemCount(), 3);
    EXPECT_EQ(StillsList().GetActiveItemIndex(), 2);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kStillImages);
    EXPECT_EQ(Stills().List().GetCheckedItems(), std::vector<int>{2});

    // Whole extensions, any case: jpeg is no picture extension, mpeg a movie's.
    const std::string folder = media_.file("mixed");
    fs::create_directory(folder);
    for (const char* name : {"a.JPG", "b.jpeg", "c.txt", ".hidden.png", "x.mpeg", "x.jpeg", "y.MKV"})
        testsupport::WriteFile(folder + "/" + name, "x");
    fs::create_directory(folder + "/sub.png");
    EXPECT_EQ(Stills().FolderFiles(folder), std::vector<std::string>{folder + "/a.JPG"});
    EXPECT_EQ(Movies().FolderFiles(folder), (std::vector<std::string>{folder + "/x.mpeg", folder + "/y.MKV"}));
}

TEST_F(MediaPanesTest, ClickOnAirOnlyActivatesElsewhereAlsoSwitchesAndPlayNeverSwitches) {
    StartPanes("Still images");
    OpenPictures({"1.png", "2.png"});
    Stills().OnItemActivate(0, Stills().List());
    EXPECT_EQ(StillsList().GetActiveItemIndex(), 0);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kStillImages);

    window_->ApplyVideoSource(VideoSourceDesc{.type = VideoSourceDesc::kBlank, .name = {}}, -1, false);
    Stills().Command(MediaPane::kCmdPlay);
    Stills().Command(MediaPane::kCmdPlay);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
    Stills().OnItemActivate(1, Stills().List());
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kStillImages);
}

TEST_F(MediaPanesTest, TheDelayRewritesTheCurrentPicturesAndLaterOnes) {
    StartPanes("Still images");
    OpenPictures({"1.png", "2.png"});
    EXPECT_EQ(Stills().DelayEdit().text(), "2");
    // The up-down starts at the delay shown: its upper arrow gives 3.
    Stills().UpDown().triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(CStillImagesDlg::Delay(), 3);
    EXPECT_EQ(Stills().DelayEdit().text(), "3");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(StillsList().GetItem(i)->GetDuration(), 3000);
    OpenPictures({"3.png"});
    EXPECT_EQ(StillsList().GetItem(2)->GetDuration(), 3000);
    // The snapshots keep their own delay.
    EXPECT_EQ(CSnapshotImagesDlg::Delay(), 2);
}

TEST_F(MediaPanesTest, ABrokenMovieAmongThreeIsRemovedWithOneBoxAndTheOthersPlay) {
    StartPanes("Movies");
    Movie("a.avi");
    Movie("c.avi");
    testsupport::WriteFile(File("b.avi"), "not a movie at all");
    AnswerFileDialog({"a.avi", "b.avi", "c.avi"});
    Movies().Command(MediaPane::kCmdOpenFiles);
    // b fails when the playlist reaches it: only it goes.
    Movies().OnItemActivate(1, Movies().List());
    ASSERT_TRUE(WaitFor([&] { return MoviesList().GetItemCount() == 2; }, 10000));
    EXPECT_EQ(Boxes(), 1);
    EXPECT_EQ(Labels(Movies().List()), (std::vector<std::string>{"a.avi", "c.avi"}));
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kMovies);
    EXPECT_GE(MoviesList().GetActiveItemIndex(), 0);
}

TEST_F(MediaPanesTest, AFailureOnAnotherLayerIsIgnored) {
    StartPanes("Movies");
    OpenMovies({"a.avi"});
    Movies().SendMessage(WM_PLAYLIST_ITEM_FAILED, 0, 1);
    MoviesList().GetItem(0)->SetStatus(0, "gone");
    Movies().SendMessage(WM_PLAYLIST_ITEM_FAILED, 0, 1);
    ProcessEvents();
    EXPECT_EQ(MoviesList().GetItemCount(), 1);
    EXPECT_EQ(Boxes(), 0);
}

TEST_F(MediaPanesTest, DeleteAllOnAirSwapsTheInputAtMostOnce) {
    StartPanes("Still images");
    Picture("p.png");
    for (int i = 0; i < 1000; ++i)
        StillsList().InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(StillsList(), File("p.png"), 2000), i);
    Stills().FillList();
    Stills().OnItemActivate(0, Stills().List());
    ASSERT_EQ(ActiveSourceType(), VideoSourceDesc::kStillImages);
    // Every activation the playlist makes is a swap of the layer's input; count them.
    ActivationCounter counter;
    StillsList().SetNotifyWindow(counter.handle());
    Stills().Command(MediaPane::kCmdDeleteAll);
    ProcessEvents();
    EXPECT_LE(counter.activations, 1);
    EXPECT_EQ(StillsList().GetItemCount(), 0);
    EXPECT_EQ(Stills().List().GetItemCount(), 0);
    EXPECT_EQ(ActiveSourceType(), VideoSourceDesc::kBlank);
}

TEST_F(MediaPanesTest, SnapshotsAreNumberedPrunedAndDeletedWithTheirFiles) {
    const std::string folder = dataHome_.path() + "/Pelzora/Snapshots/";
    fs::create_directories(folder);
    for (const char* name : {"0.png", "7.png", "notes.txt", "99999999999999999999.png"})
        testsupport::WriteFile(folder + name, "x");
    EXPECT_EQ(CSnapshotImagesDlg::GetNextSnapshotNumber(folder), 8);
    EXPECT_EQ(CSnapshotImagesDlg::GetNextSnapshotNumber(media_.file("none")), 0);

    // At start the numbered files no playlist lists go; anything else stays.
    StartPanes();
    EXPECT_FALSE(fs::exists(folder + "0.png"));
    EXPECT_FALSE(fs::exists(folder + "7.png"));
    EXPECT_TRUE(fs::exists(folder + "notes.txt"));

    Click("Snapshot images");
    ASSERT_TRUE(WaitFor([&] { return real_->GetVideoProcessor()->TakeSnapshot(1) != nullptr; }, 10000));
    for (int i = 0; i < 4; ++i) Snapshots().Command(CSnapshotImagesDlg::kCmdSnapshot);
    ASSERT_EQ(SnapshotsList().GetItemCount(), 4);
    // notes.txt counts as number 0; the number past int is no number of ours.
    EXPECT_EQ(SnapshotsList().GetItem(0)->GetName(), folder + "1.png");
    EXPECT_EQ(SnapshotsList().GetItem(3)->GetName(), folder + "4.png");
    EXPECT_EQ(Labels(Snapshots().List()), (std::vector<std::string>{"1", "2", "3", "4"}));
    // Snapshot never switches the layer.
    EXPECT_NE(ActiveSourceType(), VideoSourceDesc::kSnapshots);

    Snapshots().DeleteItem(1);
    EXPECT_FALSE(fs::exists(folder + "2.png"));
    EXPECT_TRUE(fs::exists(folder + "3.png"));
    EXPECT_EQ(Labels(Snapshots().List()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(CSnapshotImagesDlg::GetNextSnapshotNumber(folder), 5);

    // An entry that fails leaves the list; its file stays.
    SnapshotsList().GetItem(0)->SetStatus(0, "File \"1\" can not be opened.");
    EXPECT_TRUE(Snapshots().CheckFailedItem(0));
    EXPECT_EQ(Boxes(), 1);
    EXPECT_EQ(SnapshotsList().GetItemCount(), 2);
    EXPECT_TRUE(fs::exists(folder + "1.png"));
    EXPECT_TRUE(fs::exists(folder + "notes.txt"));
}

// The snapshot list named its pictures by their whole paths, and the start removed every
// numbered picture no row named so: a profile copied to another home (or restored as another
// user) lost every snapshot at its first start. Rows are named in the folder now, and a list of
// whole paths of another home is read from the snapshot folder; the next save names them anew.
TEST_F(MediaPanesTest, SnapshotsMoveWithTheUsersDataAndSurviveTheStart) {
    StartPanes("Snapshot images");
    ASSERT_TRUE(WaitFor([&] { return real_->GetVideoProcessor()->TakeSnapshot(1) != nullptr; }, 10000));
    for (int i = 0; i < 2; ++i) Snapshots().Command(CSnapshotImagesDlg::kCmdSnapshot);
    ASSERT_EQ(SnapshotsList().GetItemCount(), 2);
    StopShell();
    const std::string list = "/Pelzora/Settings/Layer0/PlaylistSnapshots.pst";
    // The list as this version writes it, and one of whole paths where the data lay before.
    const std::string inFolder = testsupport::ReadFile(dataHome_.path() + list);
    EXPECT_EQ(inFolder.find(dataHome_.path()), std::string::npos) << inFolder;
    std::string wholePaths = inFolder;
    for (const char* name : {"0.png", "1.png"}) {
        const std::string quoted = std::string("\"") + name + "\"";
        const size_t at = wholePaths.find(quoted);
        ASSERT_NE(at, std::string::npos) << wholePaths;
        wholePaths.replace(at, quoted.size(), "\"/home/someone/.local/share/Pelzora/Snapshots/" + quoted.substr(1));
    }
    for (const std::string& stored : {inFolder, wholePaths}) {
        SCOPED_TRACE(stored);
        testsupport::TempFolder newHome;
        fs::copy(dataHome_.path(), newHome.path(), fs::copy_options::recursive);
        testsupport::WriteFile(newHome.path() + list, stored);
        dataEnv_.reset();
        dataEnv_.emplace("XDG_DATA_HOME", newHome.path());
        StartPanes("Snapshot images");
        const std::string folder = newHome.path() + "/Pelzora/Snapshots/";
        for (const char* name : {"0.png", "1.png"}) EXPECT_TRUE(fs::exists(folder + name)) << name;
        ASSERT_EQ(SnapshotsList().GetItemCount(), 2);
        EXPECT_EQ(SnapshotsList().GetItem(0)->GetName(), folder + "0.png");
        EXPECT_EQ(SnapshotsList().GetItem(1)->GetName(), folder + "1.png");
        EXPECT_EQ(Labels(Snapshots().List()), (std::vector<std::string>{"1", "2"}));
        StopShell();
        // Named anew in the folder (a thumbnail the first run had no time to store may come too).
        const std::string named = testsupport::ReadFile(newHome.path() + list);
        for (const char* name : {"Name=\"0.png\"", "Name=\"1.png\""})
            EXPECT_NE(named.find(name), std::string::npos) << named;
        EXPECT_EQ(named.find("Name=\"/"), std::string::npos) << named;
        dataEnv_.reset();
        dataEnv_.emplace("XDG_DATA_HOME", dataHome_.path());
    }
}

// No snapshot goes at the start when a stored snapshot list was not read whole (it is kept as
// it was, and names pictures the start cannot know of), nor through a folder that is a link.
TEST_F(MediaPanesTest, NoSnapshotIsRemovedWhenTheListWasNotReadWholeOrTheFolderIsALink) {
    const std::string folder = dataHome_.path() + "/Pelzora/Snapshots";
    const std::string list = dataHome_.path() + "/Pelzora/Settings/Layer0/PlaylistSnapshots.pst";
    const std::string pictures = media_.file("Pictures");
    enum class Case { kListCutShort, kFolderLinked };
    for (const Case planted : {Case::kListCutShort, Case::kFolderLinked}) {
        SCOPED_TRACE(int(planted));
        fs::remove_all(dataHome_.path() + "/Pelzora");
        fs::remove_all(pictures);
        fs::create_directories(dataHome_.path() + "/Pelzora/Settings/Layer0");
        fs::create_directory(pictures);
        std::vector<std::string> names;
        if (planted == Case::kListCutShort) {
            names = {"0.png", "1.png", "2.png", "3.png"};
            fs::create_directory(folder);
            for (const std::string& name : names) testsupport::WriteFile(folder + "/" + name, "picture " + name);
            testsupport::WriteFile(list, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\">"
                                         "\n<PlayListItems>\n<PlayListItem Type=\"Image\" Name=\"0.png\" Dur");
        } else {
            names = {"7.png", "20240101.png"};
            for (const std::string& name : names) testsupport::WriteFile(pictures + "/" + name, "picture " + name);
            fs::create_symlink(pictures, folder);
        }
        StartPanes("Snapshot images");
        for (const std::string& name : names)
            EXPECT_EQ(testsupport::ReadFile(folder + "/" + name), "picture " + name) << name;
        if (planted == Case::kFolderLinked) {
            ASSERT_TRUE(WaitFor([&] { return real_->GetVideoProcessor()->TakeSnapshot(1) != nullptr; }, 10000));
            const int boxes = Boxes();
            Snapshots().Command(CSnapshotImagesDlg::kCmdSnapshot);
            EXPECT_EQ(Boxes(), boxes + 1);
            EXPECT_NE(LastBoxText().find("symbolic link"), std::string::npos) << LastBoxText();
            EXPECT_EQ(SnapshotsList().GetItemCount(), 0);
            size_t inPictures = 0;
            for (const auto& entry : fs::directory_iterator(pictures)) (void)entry, ++inPictures;
            EXPECT_EQ(inPictures, names.size());
        }
        StopShell();
    }
}

TEST_F(MediaPanesTest, SnapshotMatchesTheOutputAndSavesACopy) {
    StartPanes("Snapshot images");
    std::unique_ptr<Frame> frame;
    ASSERT_TRUE(WaitFor([&] { return (frame = real_->GetVideoProcessor()->TakeSnapshot(1)) != nullptr; }, 10000));
    Snapshots().Command(CSnapshotImagesDlg::kCmdSnapshot);
    ASSERT_EQ(SnapshotsList().GetItemCount(), 1);
    QImage saved(QString::fromStdString(SnapshotFile("0.png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), frame->width());
    EXPECT_EQ(saved.height(), frame->height());
    // The test camera's bars: the top-left pixel of the file is the frame's top row.
    const uint8_t* top = frame->view().pixel(2, frame->height() - 1);
    const QRgb pixel = saved.pixel(2, 0);
    EXPECT_NEAR(qBlue(pixel), top[0], 40);
    EXPECT_NEAR(qGreen(pixel), top[1], 40);
    EXPECT_NEAR(qRed(pixel), top[2], 40);

    // "Save as" offers the pictures' pattern once, and copies the file, replacing one that is there.
    EXPECT_EQ(FileDialogFilters(QFileDialog::AcceptSave, [&] { Snapshots().Command(CSnapshotImagesDlg::kCmdSave); }),
              "Image file (*.png)");
    const std::string copy = File("copy.png");
    testsupport::WriteFile(copy, "old");
    EXPECT_TRUE(Snapshots().CopySnapshotTo(0, copy));
    EXPECT_EQ(testsupport::ReadFile(copy), testsupport::ReadFile(SnapshotFile("0.png")));
    EXPECT_EQ(Boxes(), 0);
    // Into a folder that cannot be written (a file stands in its place): a box saying why,
    // nothing lost.
    EXPECT_FALSE(Snapshots().CopySnapshotTo(0, copy + "/x.png"));
    EXPECT_TRUE(WaitFor([&] { return LastBoxText().find(std::strerror(ENOTDIR)) != std::string::npos; }))
        << LastBoxText();
    EXPECT_TRUE(fs::exists(SnapshotFile("0.png")));
    // A snapshot whose folder cannot be made says why and adds no row.
    const std::string folder = CSnapshotImagesDlg::SnapshotFolder();
    fs::remove_all(folder);
    testsupport::WriteFile(folder.substr(0, folder.size() - 1), "not a folder");
    Snapshots().Command(CSnapshotImagesDlg::kCmdSnapshot);
    EXPECT_TRUE(WaitFor([&] { return LastBoxText().find(std::strerror(ENOTDIR)) != std::string::npos &&
                                     LastBoxText().find("snapshot could not be saved") != std::string::npos; }))
        << LastBoxText();
    EXPECT_EQ(SnapshotsList().GetItemCount(), 1);
}

TEST_F(MediaPanesTest, TheLayerChangeMovesTheNoticesAndThePruneKeepsLayerOnesFiles) {
    StartPanes();
    CVideoProcessor* processor = real_->GetVideoProcessor();
    Click("Movies");
    OpenMovies({"a.avi"});
    real_->SetPnPMode(1);  // layer 1 comes, active
    ASSERT_EQ(processor->GetActiveLayerIndex(), 1);
    EXPECT_EQ(LayerPlayList(VideoSourceDesc::kMovies, 0)->GetNotifyWindow(), WindowHandle(0));
    EXPECT_EQ(LayerPlayList(VideoSourceDesc::kMovies, 1)->GetNotifyWindow(), Movies().handle());
    EXPECT_EQ(Movies().List().GetItemCount(), 0);
    processor->SetActiveLayer(0);
    EXPECT_EQ(Movies().List().GetItemCount(), 1);

    // A snapshot of layer 1 survives the next start's prune, whichever layer is active.
    const std::string folder = CSnapshotImagesDlg::SnapshotFolder();
    fs::create_directories(folder);
    testsupport::WriteFile(folder + "5.png", "x");
    CPlayList* layerOne = LayerPlayList(VideoSourceDesc::kSnapshots, 1);
    layerOne->InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(*layerOne, folder + "5.png", 2000), 0);
    Snapshots().PruneFolder();
    EXPECT_TRUE(fs::exists(folder + "5.png"));
}

// Both slide-show delays are the user's choice: the next run starts with them.
TEST_F(MediaPanesTest, BothDelaysComeBackAtTheNextStart) {
    StartPanes("Still images");
    Stills().UpDown().triggerAction(QAbstractSlider::SliderSingleStepSub);
    Click("Snapshot images");
    for (int i = 0; i < 3; ++i) Snapshots().UpDown().triggerAction(QAbstractSlider::SliderSingleStepSub);
    ASSERT_EQ(CStillImagesDlg::Delay(), 3);
    ASSERT_EQ(CSnapshotImagesDlg::Delay(), 5);
    StopShell();
    // A new process starts with the defaults before it reads its profile.
    CStillImagesDlg::ResetDelay();
    CSnapshotImagesDlg::ResetDelay();
    StartPanes("Snapshot images");
    EXPECT_EQ(CSnapshotImagesDlg::Delay(), 5);
    EXPECT_EQ(Snapshots().DelayEdit().text().toStdString(), "5");
    EXPECT_EQ(CStillImagesDlg::Delay(), 3);
    Click("Still images");
    EXPECT_EQ(Stills().DelayEdit().text().toStdString(), "3");
}

// Return in a text field of the window takes what was typed; the window stays. Elsewhere
// Return still puts the window away, as Close does.
TEST_F(MediaPanesTest, ReturnInTheDelayBoxTakesTheTypedDelayAndKeepsTheWindow) {
    StartPanes("Still images");
    OpenPictures({"1.png", "2.png"});
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QLineEdit& box = Stills().DelayEdit();
    struct Step {
        const char* typed;
        int delay;  // afterwards, also shown in the box
    } steps[] = {{"5", 5}, {"10", 10}, {"0", 10}, {"", 10}, {"7", 7}};
    for (const Step& step : steps) {
        box.setFocus();
        ASSERT_TRUE(WaitFor([&] { return box.hasFocus(); })) << step.typed;
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, step.typed);
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_TRUE(window_->isVisible()) << step.typed;
        EXPECT_EQ(CStillImagesDlg::Delay(), step.delay) << step.typed;
        EXPECT_EQ(box.text().toStdString(), std::to_string(step.delay)) << step.typed;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(StillsList().GetItem(i)->GetDuration(), step.delay * 1000) << step.typed;
    }
    // Typed, then the focus goes elsewhere: taken as well.
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, "4");
    window_->Tree().setFocus();
    EXPECT_TRUE(WaitFor([&] { return CStillImagesDlg::Delay() == 4; }));
    EXPECT_EQ(box.text(), "4");
    QTest::keyClick(&window_->Tree(), Qt::Key_Return);
    EXPECT_FALSE(window_->isVisible());
}

// The rows of a stored list are made when its pane is first shown, not at the start: a long
// list's rows would cost every start and its memory for a pane nobody opened. A list changed
// while its pane is hidden is shown as it is then.
TEST_F(MediaPanesTest, AListsRowsAreMadeWhenItsPaneIsShown) {
    const std::string picture = Picture("p.png");
    auto list = [&picture](int count) {
        std::string items;
        for (int i = 0; i < count; ++i)
            items += "<PlayListItem Type=\"Image\" Name=\"" + picture + "\" Duration=\"2000\" />\n";
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList>\n<PlayListItems>\n" + items +
               "</PlayListItems>\n</PlayList>\n";
    };
    const std::string layer = platform::DataFolder() + "/Pelzora/Settings/Layer0";
    fs::create_directories(layer);
    for (const char* stored : {"PlaylistImages", "Playlist"}) testsupport::WriteFile(layer + "/" + stored + ".pst", list(30));
    StartPanes();
    auto& playList = dynamic_cast<CPlayListDlg&>(*window_->GetPane(PaneId::kPlayList));
    ASSERT_EQ(StillsList().GetItemCount(), 30);
    ASSERT_EQ(LayerPlayList(VideoSourceDesc::kUserPlaylist)->GetItemCount(), 30);
    EXPECT_EQ(Stills().List().GetItemCount(), 0);
    EXPECT_EQ(playList.List().GetRowCount(), 0);

    Click("Still images");
    EXPECT_EQ(Stills().List().GetItemCount(), 30);
    EXPECT_EQ(playList.List().GetRowCount(), 0);
    Click("Playlist");
    EXPECT_EQ(playList.List().GetRowCount(), 30);

    Click("Still images");
    testsupport::WriteFile(File("short.pzl"), list(5));
    ASSERT_TRUE(playList.LoadFile(File("short.pzl")));
    EXPECT_EQ(playList.List().GetRowCount(), 30) << "made when shown";
    Click("Playlist");
    EXPECT_EQ(playList.List().GetRowCount(), 5);
}
