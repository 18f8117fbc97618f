// Playlist items: shared references, failure texts, opening pictures against the size limits,
// thumbnails and the thumbnail thread, movie times from the graph pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "PlaylistTestSupport.h"
#include "app/Messages.h"
#include "tests/common/TestSupport.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "platform/image/CxImage.h"

using namespace playlisttest;

namespace {

const std::string kCannotOpen = "can not be opened.\nThe file will be removed from the list.";
const std::string kTooBig = "You have selected a file with the size larger than 3Mb.\nThe file will be removed from the list.";
const std::string kTooWide =
    "You have selected an image with the dimension larger than 3000x2000.\nThe file will be removed from the list.";

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetLayer(&host);
        list.SetNotifyWindow(window.handle());
    }
    ManualClock clock;
    FakeHost host;
    MessageRecorder window;
    testsupport::TempFolder folder;
    CPlayList list{clock.clock()};
};

struct Tracked : ProbeItem {
    Tracked(CPlayList& list, bool& destroyed) : ProbeItem(list, "T", 0), destroyed(destroyed) {}
    ~Tracked() override { destroyed = true; }
    bool& destroyed;
};

TEST_F(ItemTest, ReferencesCountHoldersAndTheLastOneDeletesTheItem) {
    bool destroyed = false;
    CPlayListItemRef first = CPlayListItemRef::Make<Tracked>(list, destroyed);
    CPlayListItemRef& alias = first;
    first = alias;  // to itself
    EXPECT_EQ(first->GetRefCount(), 1);
    CPlayListItemRef second = first;
    second = first;  // to another reference of the same item
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_TRUE(first == second);
    CPlayListItemRef moved = std::move(second);
    EXPECT_EQ(first->GetRefCount(), 2);
    moved.Reset();
    first = CPlayListItemRef();
    EXPECT_TRUE(destroyed);
}

// An item being made is its maker's alone and takes no turn at its list's lock, so a list's
// items are made side by side while the list is busy; once the list holds it, it does.
TEST_F(ItemTest, AnItemTakesItsListsLockOnceTheListHoldsIt) {
    CPlayListItemRef item = CPlayListItemRef::Make<CImagePlayListItem>(list, "/p.png", 5000);
    auto setAside = [&item](int64_t position) {
        return std::async(std::launch::async, [&item, position] { item->SetPosition(position); });
    };
    std::future<void> made;
    {
        std::unique_lock held = list.LockItems();
        made = setAside(1200);
        EXPECT_EQ(made.wait_for(testsupport::Scaled(std::chrono::seconds(5))), std::future_status::ready)
            << "the unshared item waited";
    }
    made.get();
    EXPECT_EQ(item->GetPosition(), 1200);

    ASSERT_EQ(list.InsertItem(item, 0), 0);
    std::future<void> shared;
    {
        std::unique_lock held = list.LockItems();
        shared = setAside(300);
        EXPECT_EQ(shared.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "took no lock";
    }
    shared.get();
    EXPECT_EQ(item->GetPosition(), 300);
}

TEST_F(ItemTest, FailureTextsNameTheCameraOrTheFile) {
    struct Case {
        CPlayListItemRef item;
        std::string message;
    };
    const Case cases[] = {
        {CPlayListItemRef::Make<CCameraPlayListItem>(list, "USB Cam", -1),
         "Camera \"USB Cam\" can not be opened.\nIt will be removed from the list."},
        {CPlayListItemRef::Make<CMoviePlayListItem>(list, "/home/u/Videos/trip.mp4"), "File \"trip.mp4\" " + kCannotOpen},
        {CPlayListItemRef::Make<CMoviePlayListItem>(list, "trip.mp4"), "File \"trip.mp4\" " + kCannotOpen},
        {CPlayListItemRef::Make<CImagePlayListItem>(list, "/pics/a.png", 10), "given"},
        {CPlayListItemRef::Make<CBlankPlayListItem>(list, 0, 10), "given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->GetName());
        c.item->SetStatus(1, "kept");
        EXPECT_EQ(c.item->GetStatusMessage(), "kept");
        c.item->SetStatus(0, "given");
        EXPECT_EQ(c.item->GetStatus(), 0);
        EXPECT_EQ(c.item->GetStatusMessage(), c.message);
    }
}

std::string PadFile(const std::string& source, const std::string& target, size_t size) {
    std::string bytes = testsupport::ReadFile(source);
    bytes.resize(size, '\0');  // after the picture's end: ignored by the decoder
    testsupport::WriteFile(target, bytes);
    return target;
}

TEST_F(ItemTest, PicturesAreCheckedAgainstTheFileAndSizeLimits) {
    WritePicture(folder.file("small.png"), 64, 48, 0xFF0000);
    WritePicture(folder.file("exact.png"), 3000, 2000, 0x00FF00);
    WritePicture(folder.file("wide.png"), 3001, 100, 0x0000FF);
    WritePicture(folder.file("tall.png"), 100, 2001, 0x0000FF);
    // Only the header of a picture too wide: refused by its size, so before any decoding.
    const std::string wide = testsupport::ReadFile(folder.file("wide.png"));
    testsupport::WriteFile(folder.file("header.png"), wide.substr(0, wide.find("IDAT") + 16));
    testsupport::WriteFile(folder.file("text.png"), "not a picture");
    PadFile(folder.file("small.png"), folder.file("limit.png"), 3145728);
    PadFile(folder.file("small.png"), folder.file("over.png"), 3145729);
    std::filesystem::create_directory(folder.file("folder.png"));

    struct Case {
        std::string name;
        int result;
        std::string message;
        int width;
    };
    const Case cases[] = {
        {"small.png", 1, "", 64},
        {"exact.png", 1, "", 3000},
        {"limit.png", 1, "", 64},
        {"wide.png", 0, kTooWide, 0},
        {"tall.png", 0, kTooWide, 0},
        {"header.png", 0, kTooWide, 0},
        {"over.png", 0, kTooBig, 0},
        {"text.png", 0, "File \"text.png\" " + kCannotOpen, 0},
        {"missing.png", 0, "File \"missing.png\" " + kCannotOpen, 0},
        {"folder.png", 0, "File \"folder.png\" " + kCannotOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file(c.name), 5000);
        auto* image = item.As<CImagePlayListItem>();
        EXPECT_EQ(image->Open(), c.result);
        EXPECT_EQ(image->GetStatusMessage(), c.message);
        EXPECT_EQ(image->GetStatus(), c.result);
        auto frame = image->GetFrame();
        EXPECT_EQ(frame.view().width(), c.width);
    }
}

TEST_F(ItemTest, StillPictureIsReadOnceAtOpen) {
    for (const char* name : {"still.jpg", "still.png"}) {
        SCOPED_TRACE(name);
        WritePicture(folder.file(name), 40, 30, 0x0000FF);
        auto item = CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file(name), 5000);
        auto* image = item.As<CImagePlayListItem>();
        ASSERT_EQ(image->Open(), 1);
        std::filesystem::remove(folder.file(name));
        clock.advance(60000);
        auto frame = image->GetFrame();
        ASSERT_EQ(frame.view().height(), 30);
        const uint8_t* pixel = frame.view().pixel(20, 15);
        EXPECT_GT(pixel[0], 200);  // blue, B,G,R
        EXPECT_LT(pixel[2], 50);
        frame.Release();
        EXPECT_EQ(image->Close(), 1);
        EXPECT_TRUE(image->GetFrame().empty());
    }
}

TEST_F(ItemTest, ThumbnailIs160WideMadeOnceAndAnnounced) {
    struct Case {
        int width, height, thumbnailHeight;
    };
    for (const Case& c : {Case{640, 480, 120}, Case{300, 100, 53}}) {
        SCOPED_TRACE(c.width);
        list.DeleteAllItems();
        list.InsertItem(CPlayListItemRef::Make<ProbeItem>(list, "first", 0), 0);
        auto item = CPlayListItemRef::Make<CImagePlayListItem>(list, "/pics/x.png", 10);
        list.InsertItem(item, 1);
        Frame picture(c.width, c.height);
        EXPECT_TRUE(item->SetThumbnail(c.width, c.height, picture.stride(), picture.data()));
        EXPECT_FALSE(item->SetThumbnail(c.width, c.height, picture.stride(), picture.data()));
        ASSERT_NE(item->GetThumbnail(), nullptr);
        EXPECT_EQ(item->GetThumbnail()->GetWidth(), 160u);
        EXPECT_EQ(item->GetThumbnail()->GetHeight(), static_cast<uint32_t>(c.thumbnailHeight));
        EXPECT_EQ(window.Drain(), (std::vector{RecordedMessage{WM_PLAYLIST_THUMBNAIL_READY, 1, 0}}));
    }
    auto loose = CPlayListItemRef::Make<CImagePlayListItem>(list, "/pics/y.png", 10);
    Frame picture(8, 8);
    EXPECT_FALSE(loose->SetThumbnail(0, 8, picture.stride(), picture.data()));
    EXPECT_TRUE(loose->SetThumbnail(8, 8, picture.stride(), picture.data()));
    EXPECT_EQ(window.Drain(), (std::vector{RecordedMessage{WM_PLAYLIST_THUMBNAIL_READY, -1, 0}}));
}

TEST_F(ItemTest, ThumbnailThreadMakesMovieAndPictureThumbnailsAndGivesUpOnFailures) {
    WritePicture(folder.file("pic.png"), 320, 200, 0x00FF00);
    host.posters["/videos/a.mp4"] = {320, 240};
    list.Init();
    auto movie = CPlayListItemRef::Make<CMoviePlayListItem>(list, "/videos/a.mp4");
    auto picture = CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file("pic.png"), 1000);
    auto missing = CPlayListItemRef::Make<CMoviePlayListItem>(list, "/videos/none.mp4");
    list.InsertItem(movie, 0);
    list.InsertItem(missing, 1);
    list.InsertItem(picture, 2);
    std::vector<RecordedMessage> ready;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            for (const RecordedMessage& message : window.Drain(WM_PLAYLIST_THUMBNAIL_READY)) ready.push_back(message);
            return ready.size() == 2;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(movie->GetThumbnail()->GetHeight(), 120u);
    EXPECT_EQ(picture->GetThumbnail()->GetHeight(), 100u);
    EXPECT_EQ(missing->GetThumbnail(), nullptr);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return host.posterCalls == 2; }, std::chrono::seconds(10)));

    // Another wake-up does not try the failed movie again.
    list.InsertItem(CPlayListItemRef::Make<ProbeItem>(list, "x", 0), 3);
    list.Destroy();
    EXPECT_EQ(host.posterCalls, 2);
}

// A file's playing movie makes its own thumbnail from its drawn frames: the thumbnail thread
// opens it only when none came within the wait, and opens the others at once.
TEST_F(ItemTest, APlayingMovieWaitsForItsDrawnThumbnail) {
    for (const char* name : {"/videos/a.mp4", "/videos/b.mp4"}) host.posters[name] = {320, 240};
    const std::string path = folder.file("movies.pst");
    testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\" "
                                 "PlaybackMode=\"Playing\"><PlayListItems>"
                                 "<PlayListItem Type=\"Movie\" Name=\"/videos/a.mp4\" Duration=\"0\" />"
                                 "<PlayListItem Type=\"Movie\" Name=\"/videos/b.mp4\" Duration=\"0\" />"
                                 "</PlayListItems></PlayList>\n");
    list.Init();
    ASSERT_TRUE(list.Load(path));
    CPlayListItemRef playing = list.GetItem(0), other = list.GetItem(1);
    ASSERT_TRUE(playing && other);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return other->GetThumbnail() != nullptr; }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // two of the thread's checks
    EXPECT_EQ(host.posterCalls, 1) << "the playing movie was opened for its thumbnail";
    EXPECT_EQ(playing->GetThumbnail(), nullptr);

    // Not drawn within the wait: opened after all.
    clock.advance(CPlayList::kDrawnThumbnailWaitMs);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return playing->GetThumbnail() != nullptr; }, std::chrono::seconds(10)));
    EXPECT_EQ(host.posterCalls, 2);

    // Drawn within the wait: never opened. The file's list comes whole, already playing, so
    // the thread never sees the movie before it is the playing one.
    const std::string drawnPath = folder.file("drawn.pst");
    testsupport::WriteFile(drawnPath, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"0\" "
                                      "PlaybackMode=\"Playing\"><PlayListItems>"
                                      "<PlayListItem Type=\"Movie\" Name=\"/videos/c.mp4\" Duration=\"0\" />"
                                      "</PlayListItems></PlayList>\n");
    ASSERT_TRUE(list.Load(drawnPath));
    CPlayListItemRef drawn = list.GetItem(0);
    ASSERT_TRUE(drawn);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Frame frame(320, 240);
    drawn->SetThumbnail(frame.width(), frame.height(), frame.stride(), frame.data());
    clock.advance(CPlayList::kDrawnThumbnailWaitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    list.Destroy();
    EXPECT_EQ(host.posterCalls, 2);
}

// Rows shown before their thumbnail is made (the last of a folder just added, say) get theirs
// first, with the rows near them; then the rest of the list comes in its order.
TEST_F(ItemTest, RowsShownWithoutAThumbnailAreMadeFirstThenTheListInOrder) {
    const int count = 3 * CPlayList::kNearRows, shown = count - 5;
    for (int i = 0; i < 4; ++i) WritePicture(folder.file(std::to_string(i) + ".png"), 32, 24, 0x102030u * (i + 1));
    for (int i = 0; i < count; ++i) {
        const std::string picture = folder.file(std::to_string(i % 4) + ".png");
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, picture, 5000), i);
    }
    EXPECT_EQ(list.GetItem(shown)->GetThumbnail(), nullptr);
    std::vector<int> made;  // the thread's until it is stopped
    list.SetMakeSeamForTests([&](CPlayListItem& item, std::stop_token) { made.push_back(list.GetItemIndex(&item)); });
    list.Init();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            for (int i = 0; i < count; ++i)
                if (!list.GetItem(i)->HasThumbnail()) return false;
            return true;
        },
        std::chrono::seconds(30)))
        << "every thumbnail made";
    list.StopThumbnails();
    std::vector<int> expected{shown};
    for (int i = shown - CPlayList::kNearRows; i < count; ++i)
        if (i != shown) expected.push_back(i);
    for (int i = 0; i < shown - CPlayList::kNearRows; ++i) expected.push_back(i);
    EXPECT_EQ(made, expected);
}

TEST_F(ItemTest, MovieTimesComeFromItsGraph) {
    auto item = CPlayListItemRef::Make<CMoviePlayListItem>(list, "/videos/a.mp4");
    auto* movie = item.As<CMoviePlayListItem>();
    EXPECT_EQ(movie->GetDuration(), 0);  // no graph yet
    EXPECT_EQ(movie->SetPosition(500), 1);  // kept for the graph to start at
    EXPECT_EQ(movie->GetPosition(), 500);
    EXPECT_EQ(movie->SetDuration(9000), 0);
    movie->SetGraphKey("FILE9");
    host.durations["FILE9"] = 4000;
    host.positions["FILE9"] = 1500;
    EXPECT_EQ(movie->GetDuration(), 4000);
    EXPECT_EQ(movie->GetPosition(), 1500);
    EXPECT_EQ(movie->SetPosition(2500), 1);
    EXPECT_EQ(host.positions["FILE9"], 2500);
    movie->SetGraphKey("");  // the graph left the pool
    EXPECT_EQ(movie->GetDuration(), 4000);  // the last length known
}

TEST_F(ItemTest, DesktopCaptureKeepsItsSettings) {
    auto item = CPlayListItemRef::Make<CDesktopCapturePlayListItem>(list, 2, -1);
    auto* desktop = item.As<CDesktopCapturePlayListItem>();
    EXPECT_EQ(item.As<CBlankPlayListItem>(), nullptr);
    EXPECT_EQ(desktop->GetName(), "Desktop Capture");
    EXPECT_EQ(desktop->GetUpdateInterval(), 500);
    EXPECT_EQ(desktop->GetCaptureRect(), (RectLTRB{0, 0, 320, 240}));
    EXPECT_EQ(desktop->SetCaptureRect({10, 20, 110, 220}), 1);
    EXPECT_EQ(desktop->SetUpdateInterval(40), 1);
    EXPECT_EQ(desktop->Open(), 1);
    EXPECT_EQ(desktop->GetCaptureRect(), (RectLTRB{10, 20, 110, 220}));
    EXPECT_EQ(desktop->GetUpdateInterval(), 40);
    EXPECT_EQ(desktop->GetCaptureMode(), 2);
}

}  // namespace
