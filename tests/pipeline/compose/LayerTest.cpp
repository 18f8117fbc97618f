// The video layer: position rules, pictures, sources and their settings, and its stored lists.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/LogFile.h"
#include "app/SaveFailures.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListItemRef.h"
#include "pipeline/PlayListRead.h"
#include "tests/pipeline/compose/ComposeFixture.h"

namespace composetest {
namespace {

TEST_F(ComposeTest, SetPositionKeepsTheLayerInsideTheFrame) {
    struct Case {
        RectLTRB requested, stored;
    } cases[] = {
        {{-20, 10, 80, 60}, {0, 10, 100, 60}},
        {{300, 200, 400, 300}, {220, 140, 320, 240}},
        {{5, 5, 5, 5}, {5, 5, 6, 6}},
        {{-50, -50, 1000, 1000}, {0, 0, 320, 240}},
        {{10, 10, 0, 0}, {10, 10, 11, 11}},
    };
    CVideoLayer& layer = *processor->InsertLayer(1);
    for (const Case& c : cases) {
        EXPECT_EQ(layer.SetPosition(c.requested), c.stored);
        EXPECT_EQ(layer.GetPosition(), c.stored);
        Frame *work = nullptr, *picture = nullptr;
        layer.LockImages(&work, &picture);
        ASSERT_TRUE(work && picture);
        EXPECT_EQ(picture->width(), c.stored.width());
        EXPECT_EQ(work->height(), c.stored.height());
        layer.UnlockImages();
    }
}

TEST_F(ComposeTest, PicturesAreKeptWhenMovedAndScaledWhenResized) {
    UseFrame(8, 8);
    ASSERT_EQ(Layer(0).SetVideoSource(Blank(0x000000FF)), 1);
    Layer(0).SetPosition({0, 0, 4, 4});
    Frame output;
    Compose(output);
    Frame *work = nullptr, *before = nullptr;
    Layer(0).LockImages(&work, &before);
    Layer(0).UnlockImages();
    Layer(0).SetPosition({2, 2, 6, 6});
    Frame* after = nullptr;
    Layer(0).LockImages(&work, &after);
    EXPECT_EQ(after, before);
    Layer(0).UnlockImages();
    Layer(0).SetPosition({0, 0, 8, 8});
    Layer(0).LockImages(&work, &after);
    ASSERT_EQ(after->width(), 8);
    EXPECT_TRUE(RegionIs(after->view(), {0, 0, 8, 8}, 0, 0, 255));  // the red picture scaled up
    Layer(0).UnlockImages();
}

TEST_F(ComposeTest, SameCameraInAnotherCaseChangesNothing) {
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("USB Camera")), 1);
    FakePlayList& cameras = PlayListOf(0, VideoSourceDesc::kCamera);
    cameras.calls.clear();
    EXPECT_EQ(Layer(0).SetVideoSource(Camera("usb CAMERA")), 1);
    EXPECT_TRUE(cameras.calls.empty());
    VideoSourceDesc desc;
    Layer(0).GetVideoSource(desc);
    EXPECT_EQ(desc.name, "USB Camera");
}

TEST_F(ComposeTest, FailedSourceKeepsTheOldTypeAndEmptiesThePlaylist) {
    ASSERT_EQ(Layer(0).GetSourceType(), VideoSourceDesc::kBlank);
    FakePlayList& cameras = PlayListOf(0, VideoSourceDesc::kCamera);
    cameras.startResult = false;
    EXPECT_EQ(Layer(0).SetVideoSource(Camera("Gone")), 0);
    EXPECT_EQ(Layer(0).GetSourceType(), VideoSourceDesc::kBlank);
    EXPECT_TRUE(cameras.items.empty());
    EXPECT_EQ(cameras.calls.back(), "DeleteAll");
}

TEST_F(ComposeTest, PlaylistSourcesActivateTheirPlaylistAsSaved) {
    FakePlayList& images = PlayListOf(0, VideoSourceDesc::kStillImages);
    images.Show({PlayListItemKind::kImage, "a.png", 0}, PlaybackMode::kPaused);
    FakePlayList& blank = PlayListOf(0, VideoSourceDesc::kBlank);
    EXPECT_EQ(Layer(0).SetVideoSource(OfType(VideoSourceDesc::kStillImages)), 1);
    EXPECT_EQ(blank.calls.back(), "Activate0");
    EXPECT_EQ(images.calls, (std::vector<std::string>{"Activate1"}));
    EXPECT_EQ(images.items.size(), 1u);
    EXPECT_EQ(images.mode, PlaybackMode::kPaused);
    EXPECT_EQ(Layer(0).GetActivePlayList(), &images);
}

TEST_F(ComposeTest, GetVideoSourceByTypeFillsWhatTheTypeUses) {
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    VideoSourceDesc desc;
    EXPECT_EQ(Layer(0).GetVideoSourceByType(VideoSourceDesc::kStillImages, desc), 1);
    EXPECT_EQ(desc.type, VideoSourceDesc::kStillImages);
    EXPECT_TRUE(desc.name.empty());
    VideoSourceDesc untouched = desc;
    EXPECT_EQ(Layer(0).GetVideoSourceByType(-1, desc), 0);
    EXPECT_EQ(Layer(0).GetVideoSourceByType(7, desc), 0);
    EXPECT_EQ(desc, untouched);
}

TEST_F(ComposeTest, UnknownSourceTypeChangesNothing) {
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    for (int type : {7, 99, -2}) {
        EXPECT_EQ(Layer(0).SetVideoSource(OfType(type)), 0) << type;
        EXPECT_EQ(Layer(0).GetSourceType(), VideoSourceDesc::kCamera) << type;
    }
    // A damaged saved type leaves a layer without a source, which Init then gives one.
    processor->SavePersistentSettings();
    processor->Destroy();
    processor.reset();
    {
        CXmlProfile layerProfile;
        layerProfile.Open(host.folder.file("Layer0/Profile.xml"), 1);
        layerProfile.SetInt(CVideoLayer::kSection, "VideoSrcType", 42);
        ASSERT_TRUE(layerProfile.Save());
    }
    processor = std::make_unique<CVideoProcessor>(host);
    processor->Init();
    EXPECT_EQ(Layer(0).GetSourceType(), VideoSourceDesc::kBlank);
}

TEST_F(ComposeTest, SourceBeforeInitIsRefused) {
    FakeHost other;
    CVideoProcessor idle(other);
    CVideoLayer layer(idle, "Idle");
    EXPECT_EQ(layer.SetVideoSource(Blank(0)), 0);
    EXPECT_EQ(layer.GetSourceType(), VideoSourceDesc::kNone);
    EXPECT_EQ(idle.InsertLayer(0), nullptr);
    EXPECT_EQ(idle.SetActiveLayer(0), 0);
}

TEST_F(ComposeTest, DesktopSourceIsRestoredFromTheSettings) {
    VideoSourceDesc desktop;
    desktop.type = VideoSourceDesc::kDesktop;
    desktop.captureMode = VideoSourceDesc::kCustomArea;
    desktop.captureArea = {10, 20, 330, 260};
    desktop.refreshInterval = 125;
    ASSERT_EQ(Layer(0).SetVideoSource(desktop), 1);
    Layer(0).SetPosition({8, 6, 168, 126});
    processor->SavePersistentSettings();
    processor->Destroy();
    processor.reset();  // writes the layer's profile

    processor = std::make_unique<CVideoProcessor>(host);
    processor->Init();
    ASSERT_EQ(processor->GetLayerCount(), 1);
    VideoSourceDesc restored;
    ASSERT_EQ(Layer(0).GetVideoSource(restored), 1);
    EXPECT_EQ(restored.type, VideoSourceDesc::kDesktop);
    EXPECT_EQ(restored.captureMode, VideoSourceDesc::kCustomArea);
    EXPECT_EQ(restored.captureArea, (RectLTRB{10, 20, 330, 260}));
    EXPECT_EQ(restored.refreshInterval, 125);
    EXPECT_EQ(Layer(0).GetPosition(), (RectLTRB{8, 6, 168, 126}));
    EXPECT_EQ(processor->GetActiveLayerIndex(), 0);
}

// The plain colour and the desktop's area are the layer's, also while a camera is on air.
TEST_F(ComposeTest, KindSettingsSurviveARestartUnderAnotherSource) {
    constexpr uint32_t kTeal = 0x808000;
    VideoSourceDesc desktop;
    desktop.type = VideoSourceDesc::kDesktop;
    desktop.captureMode = VideoSourceDesc::kCustomArea;
    desktop.captureArea = {10, 20, 330, 260};
    ASSERT_EQ(Layer(0).SetVideoSource(desktop), 1);
    ASSERT_EQ(Layer(0).SetVideoSource(Blank(kTeal)), 1);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    for (int run = 0; run < 2; ++run) {  // the second run saves what the first restored
        processor->SavePersistentSettings();
        processor->Destroy();
        processor.reset();
        processor = std::make_unique<CVideoProcessor>(host);
        processor->Init();
        EXPECT_EQ(Layer(0).GetSourceType(), VideoSourceDesc::kCamera);
        VideoSourceDesc blank, area;
        Layer(0).GetVideoSourceByType(VideoSourceDesc::kBlank, blank);
        Layer(0).GetVideoSourceByType(VideoSourceDesc::kDesktop, area);
        EXPECT_EQ(blank.blankColor, kTeal) << run;
        EXPECT_EQ(area.captureMode, VideoSourceDesc::kCustomArea) << run;
        EXPECT_EQ(area.captureArea, (RectLTRB{10, 20, 330, 260})) << run;
    }
}

TEST_F(ComposeTest, DesktopSettingsReachOnlyALiveDesktopItem) {
    RectLTRB area;
    EXPECT_EQ(Layer(0).GetDesktopCaptureRect(area), 0);
    EXPECT_EQ(Layer(0).SetDesktopCaptureRect({0, 0, 10, 10}), 0);
    EXPECT_EQ(Layer(0).SetDesktopUpdateInterval(99), 1);
    int interval = 0;
    Layer(0).GetDesktopUpdateInterval(interval);
    EXPECT_EQ(interval, 99);
    VideoSourceDesc desktop;
    desktop.type = VideoSourceDesc::kDesktop;
    ASSERT_EQ(Layer(0).SetVideoSource(desktop), 1);
    EXPECT_EQ(Layer(0).SetDesktopCaptureRect({0, 0, 10, 10}), 1);
    ASSERT_EQ(Layer(0).GetDesktopCaptureRect(area), 1);
    EXPECT_EQ(area, (RectLTRB{0, 0, 10, 10}));
}

// A processor whose layers have real playlists, started and ended over the stored files of a
// settings folder, the log written to a file of its own.
class StoredLists {
public:
    StoredLists() {
        host.realPlaylists = &model;
        std::filesystem::create_directories(host.folder.file("Layer0"));
    }
    ~StoredLists() {
        if (processor_) processor_->Destroy();
    }
    std::string ImagesFile() const { return host.folder.file("Layer0/PlaylistImages.pst"); }
    void Start() {
        EXPECT_TRUE(g_LogFile.Open(host.folder.file("error.log"), "a"));
        processor_ = std::make_unique<CVideoProcessor>(host);
        processor_->Init();
    }
    // The end's save; the files it could not save.
    std::vector<std::string> End() {
        SaveFailures failures;
        processor_->SavePersistentSettings(&failures);
        processor_->Destroy();
        processor_.reset();
        g_LogFile.Close();
        std::vector<std::string> failed;
        for (const FailedSave& failure : failures.List()) failed.push_back(failure.path);
        failedSaves = failures.List();
        return failed;
    }
    CVideoLayer& Layer() { return *processor_->GetLayer(0); }
    CPlayList& Images() { return *Layer().GetPlayList(VideoSourceDesc::kStillImages)->GetPlayList(); }
    std::string Log() const { return testsupport::ReadFile(host.folder.file("error.log")); }

    FakePlaylistModel model;
    FakeHost host;
    std::vector<FailedSave> failedSaves;  // with their reasons, from the last End

private:
    std::unique_ptr<CVideoProcessor> processor_;
};

// A layer whose folder cannot be made (a read-only settings folder; as root, which may write
// anywhere, a file of that name) fails to save each of its files for that reason, and each
// is told with it rather than with what the write met in the folder that is not there.
TEST(LayerStoredLists, FilesOfALayerWhoseFolderCannotBeMadeAreToldWithTheFoldersFault) {
    StoredLists lists;
    lists.Start();
    const std::string folder = lists.host.folder.file("Layer0");
    std::filesystem::remove_all(folder);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) testsupport::WriteFile(folder, "not a folder");
    else std::filesystem::permissions(lists.host.folder.path(), std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_exec);
    const std::vector<std::string> failed = lists.End();
    if (!asRoot) std::filesystem::permissions(lists.host.folder.path(), std::filesystem::perms::owner_all);
    EXPECT_NE(std::find(failed.begin(), failed.end(), folder + "/Profile.xml"), failed.end());
    EXPECT_NE(std::find(failed.begin(), failed.end(), folder + "/PlaylistImages.pst"), failed.end());
    for (const FailedSave& save : lists.failedSaves) {
        SCOPED_TRACE(save.path);
        if (save.path.rfind(folder + "/", 0) != 0) continue;
        EXPECT_EQ(save.reason.rfind("cannot write " + save.path + ": its folder \"" + folder + "\" could not be made: ", 0),
                  0u)
            << save.reason;
    }
}

std::string StoredList(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList><PlayListItems>\n" + items +
           "</PlayListItems></PlayList>\n";
}

std::string StoredImage(int n, bool withDuration = true) {
    return "<PlayListItem Type=\"Image\" Name=\"/p/" + std::to_string(n) + ".png\"" +
           (withDuration ? " Duration=\"5000\"" : "") + "/>\n";
}

// With no thread to be had for the lists' reads, the start reads each list on its own thread
// rather than ending the program: every stored list is there, whole.
TEST(LayerStoredLists, ListsAreReadWhenNoThreadCanBeStarted) {
    StoredLists lists;
    testsupport::WriteFile(lists.ImagesFile(), StoredList(StoredImage(1) + StoredImage(2) + StoredImage(3)));
    PlayListRead::FailThreadStartsForTests(1000);
    EXPECT_NO_THROW(lists.Start());
    PlayListRead::FailThreadStartsForTests(0);
    EXPECT_EQ(lists.Images().GetItemCount(), 3);
    EXPECT_TRUE(lists.Layer().GetUnreadPlayLists().empty());
    EXPECT_TRUE(lists.End().empty());
}

// A stored list read in part is kept as it was, its unread items for a reader that can read
// them, unless the user empties the list: that is the user's choice, saved (with a log line),
// so that the next start shows the empty list and no box. A list refused whole shows nothing
// to empty and stays kept; one changed otherwise is told as a failed save.
TEST(LayerStoredLists, AListReadInPartThatTheUserEmptiesIsSavedEmpty) {
    const std::string inPart = StoredList(StoredImage(1) + StoredImage(2, false) + StoredImage(3) + StoredImage(4));
    const std::string refused = StoredList(StoredImage(1)).substr(0, 80);
    auto add = [](CPlayList& list) {
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, "/p/new.png", 5000), 0);
    };
    struct Case {
        const char* what;
        const std::string& stored;
        std::function<void(CPlayList&)> change;
        bool savedEmpty, failed;
    } cases[] = {
        {"read in part, emptied", inPart, [](CPlayList& list) { list.DeleteAllItems(); }, true, false},
        {"read in part, each item deleted",
         inPart,
         [](CPlayList& list) {
             while (list.GetItemCount() > 0) list.DeleteItem(0);
         },
         true, false},
        {"read in part, left as read", inPart, [](CPlayList&) {}, false, false},
        {"read in part, emptied and an item added", inPart,
         [&](CPlayList& list) {
             list.DeleteAllItems();
             add(list);
         },
         false, true},
        {"refused whole, left empty", refused, [](CPlayList&) {}, false, false},
        {"refused whole, an item added and deleted", refused,
         [&](CPlayList& list) {
             add(list);
             list.DeleteAllItems();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredLists lists;
        testsupport::WriteFile(lists.ImagesFile(), c.stored);
        lists.Start();
        ASSERT_EQ(lists.Layer().GetUnreadPlayLists().size(), 1u);
        c.change(lists.Images());
        const std::vector<std::string> failed = lists.End();
        EXPECT_EQ(failed, c.failed ? std::vector<std::string>{lists.ImagesFile()} : std::vector<std::string>{});
        const bool saidSaved = lists.Log().find("(1 item left out), was emptied; the empty list is saved over it.") !=
                               std::string::npos;
        EXPECT_EQ(saidSaved, c.savedEmpty) << lists.Log();
        if (!c.savedEmpty) {
            EXPECT_EQ(testsupport::ReadFile(lists.ImagesFile()), c.stored) << "the kept file was written over";
            continue;
        }
        lists.Start();
        EXPECT_EQ(lists.Images().GetItemCount(), 0);
        EXPECT_TRUE(lists.Layer().GetUnreadPlayLists().empty());
        lists.Images().InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(lists.Images(), "/p/later.png", 5000), 0);
        EXPECT_TRUE(lists.End().empty()) << "the emptied list's file is the user's list again";
        lists.Start();
        EXPECT_EQ(lists.Images().GetItemCount(), 1);
        lists.End();
    }
}

}  // namespace
}  // namespace composetest
