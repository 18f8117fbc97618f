// The playlist's state machine on a clock the test moves: activation, removal, timed items,
// loop, shuffle, the end of movies, failures, modes and volume.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PlaylistTestSupport.h"
#include "app/Messages.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayList.h"

using namespace playlisttest;

namespace {

RecordedMessage Activated(long long asked, long long old) { return {WM_PLAYLIST_ITEM_ACTIVATED, asked, old}; }
RecordedMessage Failed(long long position) { return {WM_PLAYLIST_ITEM_FAILED, position, FakeHost::kLayerIndex}; }
RecordedMessage ModeChanged(long long mode, long long old) { return {WM_PLAYLIST_MODE_CHANGED, mode, old}; }
RecordedMessage Progress(long long position) { return {WM_PLAYLIST_ITEM_PROGRESS, position, 0}; }

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetLayer(&host);
        list.SetNotifyWindow(window.handle());
        list.SetName("PlaylistTest");
    }
    ProbeItem* Add(const std::string& label, int64_t duration = 5000) {
        auto item = CPlayListItemRef::Make<ProbeItem>(list, label, duration);
        EXPECT_GE(list.InsertItem(item, list.GetItemCount()), 0);
        return static_cast<ProbeItem*>(item.Get());
    }
    CMoviePlayListItem* AddMovie(const std::string& path) {
        auto item = CPlayListItemRef::Make<CMoviePlayListItem>(list, path);
        list.InsertItem(item, list.GetItemCount());
        return item.As<CMoviePlayListItem>();
    }
    std::string Active() { return LabelOf(list.GetActiveItem()); }
    void Play() {
        list.SetPlaybackMode(CPlayList::kPlaying);
        window.Drain();
    }

    ManualClock clock;
    FakeHost host;
    MessageRecorder window;
    CPlayList list{clock.clock()};
};

TEST_F(PlayListTest, ActivationClosesTheOldItemOpensTheNewAndPostsBothPositions) {
    ProbeItem* a = Add("A");
    ProbeItem* b = Add("B");
    EXPECT_TRUE(list.ActivateItem(0, false));
    EXPECT_TRUE(list.ActivateItem(1, true));
    EXPECT_EQ(window.Drain(), (std::vector{Activated(0, -1), Activated(1, 0)}));
    EXPECT_EQ(a->opened, 1);
    EXPECT_EQ(a->closed, 1);
    EXPECT_EQ(b->opened, 1);

    EXPECT_TRUE(list.ActivateItem(1, true));  // already active: no message, no reopening
    EXPECT_TRUE(window.Drain().empty());
    EXPECT_EQ(b->opened, 1);

    EXPECT_TRUE(list.ActivateItem(7, false));  // out of range: none
    EXPECT_EQ(list.GetActiveItemIndex(), -1);
    EXPECT_EQ(window.Drain(), (std::vector{Activated(7, 1)}));
    EXPECT_EQ(b->closed, 1);
}

TEST_F(PlayListTest, InsertAcceptsPositionsUpToTheCountOnly) {
    Add("A");
    auto item = CPlayListItemRef::Make<ProbeItem>(list, "B", 0);
    EXPECT_EQ(list.InsertItem(item, 2), -1);
    EXPECT_EQ(list.InsertItem(item, -1), -1);
    EXPECT_EQ(list.InsertItem(item, 1), 1);
    EXPECT_EQ(list.InsertItem(CPlayListItemRef::Make<ProbeItem>(list, "C", 0), 0), 0);
    EXPECT_EQ(list.GetItemIndex(item), 2);
    EXPECT_FALSE(list.GetItem(3));
    EXPECT_FALSE(list.GetItem(-1));
}

TEST_F(PlayListTest, EveryItemKnowsItsPlaceAfterInsertionsAnywhere) {
    std::vector<CPlayListItemRef> expected;
    const int places[] = {0, 1, 0, 3, 2, 5, 1};
    for (int place : places) {
        auto item = CPlayListItemRef::Make<ProbeItem>(list, std::to_string(place), 0);
        ASSERT_EQ(list.InsertItem(item, place), place);
        expected.insert(expected.begin() + place, item);
    }
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list.GetItemIndex(expected[i]), int(i)) << i;

    // An item listed twice answers with its last place, wherever the second copy went.
    const CPlayListItemRef twice = expected[4];
    list.InsertItem(twice, 1);
    EXPECT_EQ(list.GetItemIndex(twice), 5);
    EXPECT_EQ(list.GetItemIndex(expected[6]), 7);
    list.InsertItem(twice, list.GetItemCount());
    EXPECT_EQ(list.GetItemIndex(twice), 8);
}

TEST_F(PlayListTest, RemovingAnItemActivatesTheOneThatTakesThePlaceOfTheActiveOne) {
    struct Case {
        int active;
        int removed;
        std::string activeAfter;
        std::vector<RecordedMessage> messages;
    };
    const Case cases[] = {
        {1, 1, "C", {Activated(1, -1)}},  // B active: C takes its place
        {2, 2, "B", {Activated(1, -1)}},  // the last one: the previous one
        {1, 0, "B", {}},                  // another item: nothing changes
        {1, 2, "B", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " removed " << c.removed);
        list.DeleteAllItems();
        Add("A");
        Add("B");
        Add("C");
        list.ActivateItem(c.active, false);
        window.Drain();
        EXPECT_TRUE(list.DeleteItem(c.removed));
        EXPECT_EQ(Active(), c.activeAfter);
        EXPECT_EQ(window.Drain(), c.messages);
    }
    EXPECT_FALSE(list.DeleteItem(2));
    EXPECT_FALSE(list.DeleteItem(-1));
}

TEST_F(PlayListTest, RemovingTheOnlyItemLeavesNoActiveItem) {
    Add("A");
    list.ActivateItem(0, false);
    window.Drain();
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.GetActiveItem());
    EXPECT_EQ(window.Drain(), (std::vector{Activated(-1, -1)}));
}

TEST_F(PlayListTest, TimedItemIsFollowedOnceItsDurationHasPassed) {
    Add("A", 5000);
    Add("B", 5000);
    Play();
    list.Tick();  // nothing active yet: the first item
    EXPECT_EQ(Active(), "A");
    window.Drain();
    clock.advance(4999);
    list.Tick();
    EXPECT_EQ(Active(), "A");
    EXPECT_EQ(list.GetActiveItem()->GetPosition(), 4999);
    EXPECT_EQ(window.Drain(), (std::vector{Progress(0)}));
    clock.advance(1);
    list.Tick();
    EXPECT_EQ(Active(), "B");
}

TEST_F(PlayListTest, DurationsAtTheLimitsOfAFileNeitherOverflowNorStall) {
    Add("A", INT64_MIN);
    Add("B", INT64_MAX);
    Play();
    list.Tick();
    EXPECT_EQ(Active(), "A");
    list.Tick();  // a negative duration is over at once
    EXPECT_EQ(Active(), "B");
    clock.advance(int64_t(1) << 40);
    list.Tick();
    EXPECT_EQ(Active(), "B");
}

TEST_F(PlayListTest, TimeSpentPausedDoesNotCount) {
    Add("A", 20000);
    Add("B", 20000);
    Play();
    list.Tick();
    clock.advance(5000);
    list.SetPlaybackMode(CPlayList::kPaused);
    clock.advance(10000);
    list.Tick();  // paused: nothing happens
    list.SetPlaybackMode(CPlayList::kPlaying);
    clock.advance(14999);
    list.Tick();
    EXPECT_EQ(Active(), "A");
    clock.advance(1);
    list.Tick();
    EXPECT_EQ(Active(), "B");
}

TEST_F(PlayListTest, LastTimedItemStaysWithoutLoopAndWrapsWithIt) {
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        list.DeleteAllItems();
        list.EnableLoop(loop);
        Add("A", 1000);
        Add("B", 1000);
        Play();
        list.ActivateItem(1, true);
        clock.advance(1500);
        list.Tick();
        EXPECT_EQ(Active(), loop ? "A" : "B");
        if (!loop) {
            EXPECT_EQ(list.GetActiveItem()->GetPosition(), 1500);  // the position keeps growing
        }
    }
}

TEST_F(PlayListTest, NextAndPreviousWithoutShuffle) {
    struct Case {
        int active;
        bool loop;
        int next;
        int previous;
    };
    const Case cases[] = {{0, true, 1, 2}, {2, true, 0, 1}, {0, false, 1, 0}, {2, false, 2, 1}, {-1, false, 0, 0}};
    EXPECT_EQ(list.GetNextItemIndex(), -1);
    EXPECT_EQ(list.GetPrevItemIndex(), -1);
    Add("A");
    Add("B");
    Add("C");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " loop " << c.loop);
        list.ActivateItem(c.active, false);
        list.EnableLoop(c.loop);
        EXPECT_EQ(list.GetNextItemIndex(), c.next);
        EXPECT_EQ(list.GetPrevItemIndex(), c.previous);
    }
}

TEST_F(PlayListTest, ShuffleDrawsFromTheGeneratorAndTheFirstPickIsNeverTheLast) {
    for (int i = 0; i < 4; ++i) Add(std::string(1, char('A' + i)));
    list.EnableShuffle(true);
    for (uint32_t seed = 0; seed < 500; ++seed) {
        list.SeedRandom(seed);
        Rand expected(seed);
        ASSERT_EQ(list.GetNextItemIndex(), static_cast<int>(3 * (expected.next() / 32768.0))) << seed;
        EXPECT_NE(list.GetNextItemIndex(), 3);
    }
    list.ActivateItem(1, false);
    list.SeedRandom(42);
    Rand expected(42);
    for (int draw = 0; draw < 20; ++draw) {
        EXPECT_EQ(list.GetNextItemIndex(), static_cast<int>(4 * (expected.next() / 32768.0)));
        EXPECT_EQ(list.GetPrevItemIndex(), static_cast<int>(4 * (expected.next() / 32768.0)));
    }
}

TEST_F(PlayListTest, ShuffleThatPicksTheActiveItemOnlyRestartsIt) {
    Add("A", 1000);
    Add("B", 1000);
    Add("C", 1000);
    uint32_t seed = 0;
    while (static_cast<int>(3 * (Rand(seed).next() / 32768.0)) != 1) ++seed;
    list.EnableShuffle(true);
    Play();
    list.ActivateItem(1, false);
    window.Drain();
    list.SeedRandom(seed);
    clock.advance(1000);
    list.Tick();
    EXPECT_EQ(Active(), "B");
    EXPECT_TRUE(window.Drain(WM_PLAYLIST_ITEM_ACTIVATED).empty());
    clock.advance(999);
    list.SeedRandom(seed);
    list.Tick();
    EXPECT_EQ(Active(), "B");  // its clock started again at the restart
    EXPECT_EQ(list.GetActiveItem()->GetPosition(), 999);
}

TEST_F(PlayListTest, EndOfAMovieRewindsAndStopsOnlyAsTheLastItemWithoutLoop) {
    struct Case {
        std::vector<std::string> items;  // "movie" or a probe label
        bool loop;
        std::string activeAfter;         // "movie" or the label
        int modeAfter;
    };
    const Case cases[] = {
        {{"movie"}, false, "movie", CPlayList::kStopped},
        {{"movie"}, true, "movie", CPlayList::kPlaying},
        {{"movie", "B"}, false, "B", CPlayList::kPlaying},
        {{"A", "movie"}, true, "A", CPlayList::kPlaying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items.size() << " items, movie " << c.items[0] << ", loop " << c.loop);
        list.DeleteAllItems();
        list.ActivatePlayList(true);
        list.EnableLoop(c.loop);
        int moviePosition = 0;
        for (const std::string& name : c.items) {
            if (name == "movie") {
                moviePosition = list.GetItemCount();
                AddMovie("/videos/clip.mp4");
            } else {
                Add(name);
            }
        }
        Play();
        list.ActivateItem(moviePosition, true);
        auto* movie = list.GetActiveItem().As<CMoviePlayListItem>();
        const std::string key = movie->GetGraphKey();
        host.durations[key] = 3000;
        host.positions[key] = 3000;
        host.ended.insert(key);
        window.Drain();
        list.Tick();
        EXPECT_FALSE(host.IsInputEnded(key));
        const std::string active = list.GetActiveItem().As<CMoviePlayListItem>() ? "movie" : Active();
        EXPECT_EQ(active, c.activeAfter);
        EXPECT_EQ(list.GetPlaybackMode(), c.modeAfter);
        if (c.modeAfter == CPlayList::kStopped) {
            EXPECT_EQ(host.positions[key], 0);
            EXPECT_EQ(window.Drain(), (std::vector{Progress(moviePosition), ModeChanged(2, 0)}));
        }
        list.ActivatePlayList(false);
    }
}

TEST_F(PlayListTest, ItemThatCannotOpenStaysActiveFailedUntilTheNextTick) {
    ProbeItem* broken = Add("A");
    Add("B");
    broken->openFails = true;
    Play();
    EXPECT_FALSE(list.ActivateItem(0, true));
    EXPECT_EQ(Active(), "A");
    EXPECT_EQ(broken->GetStatus(), 0);
    EXPECT_EQ(broken->GetStatusMessage(), "Couldn't activate item.");
    EXPECT_EQ(window.Drain(), (std::vector{Failed(0), Activated(0, -1)}));  // sent at once, posted later
    list.Tick();
    EXPECT_EQ(Active(), "B");
}

TEST_F(PlayListTest, FailedSwapOfALivePlaylistMarksTheItem) {
    Add("A");
    ASSERT_TRUE(list.ActivatePlayList(true));  // nothing active: only the flag
    host.swapResult = -1;
    EXPECT_FALSE(list.ActivateItem(0, false));
    EXPECT_EQ(list.GetActiveItem()->GetStatusMessage(), "Couldn't activate item.");
    EXPECT_EQ(window.Drain(WM_PLAYLIST_ITEM_FAILED), (std::vector{Failed(0)}));
}

TEST_F(PlayListTest, LostCameraAndBrokenMovieAreReportedWithTheirOwnTexts) {
    auto camera = CPlayListItemRef::Make<CCameraPlayListItem>(list, "Desk Cam", -1);
    list.InsertItem(camera, 0);
    CMoviePlayListItem* movie = AddMovie("/videos/broken.avi");
    Add("C");
    list.ActivatePlayList(true);
    Play();
    list.ActivateItem(0, true);
    host.ended.insert("Desk Cam");
    window.Drain();
    list.Tick();
    EXPECT_EQ(camera->GetStatusMessage(), "Camera \"Desk Cam\" can not be opened.\nIt will be removed from the list.");
    EXPECT_EQ(list.GetActiveItem().Get(), movie);
    EXPECT_EQ(window.Drain(WM_PLAYLIST_ITEM_FAILED), (std::vector{Failed(0)}));

    host.failed.insert(movie->GetGraphKey());
    list.Tick();
    EXPECT_EQ(movie->GetStatusMessage(), "File \"broken.avi\" can not be opened.\nThe file will be removed from the list.");
    EXPECT_EQ(Active(), "C");
    EXPECT_EQ(window.Drain(WM_PLAYLIST_ITEM_FAILED), (std::vector{Failed(1)}));
}

TEST_F(PlayListTest, ModeChangesReachTheLiveMovieAndTheWindow) {
    AddMovie("/videos/clip.mp4");
    list.ActivatePlayList(true);
    list.ActivateItem(0, false);
    const std::string key = list.GetActiveItem().As<CMoviePlayListItem>()->GetGraphKey();
    host.durations[key] = 3000;
    host.positions[key] = 1200;
    window.Drain();

    EXPECT_TRUE(list.SetPlaybackMode(CPlayList::kPaused));  // already paused: nothing
    EXPECT_FALSE(list.SetPlaybackMode(3));
    EXPECT_TRUE(window.Drain().empty());
    list.SetPlaybackMode(CPlayList::kPlaying);
    list.SetPlaybackMode(CPlayList::kStopped);
    EXPECT_EQ(host.states, (std::vector<std::pair<std::string, int>>{{key, 2}, {key, 0}}));
    EXPECT_EQ(host.positions[key], 0);
    EXPECT_EQ(window.Drain(), (std::vector{ModeChanged(0, 1), Progress(0), ModeChanged(2, 0)}));
}

TEST_F(PlayListTest, VolumeIsCheckedAndMutingSilencesTheActiveMovie) {
    EXPECT_EQ(list.GetVolumeLevel(), -2000);
    EXPECT_TRUE(list.IsVolumeMuted());
    EXPECT_FALSE(list.SetVolumeLevel(-10001));
    EXPECT_FALSE(list.SetVolumeLevel(1));
    EXPECT_EQ(list.GetVolumeLevel(), -2000);
    EXPECT_TRUE(list.SetVolumeLevel(0));  // no active movie

    AddMovie("/videos/clip.mp4");
    list.ActivatePlayList(true);
    list.ActivateItem(0, false);
    const std::string key = list.GetActiveItem().As<CMoviePlayListItem>()->GetGraphKey();
    EXPECT_TRUE(list.SetVolumeLevel(-500));
    list.MuteVolume(false);
    EXPECT_EQ(host.volumes, (std::vector<std::pair<std::string, int>>{{key, -10000}, {key, -500}}));
}

TEST_F(PlayListTest, GoingLiveOpensAndSwapsTheActiveItem) {
    ProbeItem* item = Add("A");
    list.ActivateItem(0, false);
    EXPECT_TRUE(host.swaps.empty());  // not live: the pool is not touched
    EXPECT_TRUE(list.ActivatePlayList(true));
    ASSERT_EQ(host.swaps.size(), 1u);
    EXPECT_EQ(host.swaps[0].oldItem, nullptr);
    EXPECT_EQ(host.swaps[0].newItem, item);
    EXPECT_TRUE(list.ActivatePlayList(false));
    EXPECT_EQ(host.swaps[1].oldItem, item);
    EXPECT_EQ(item->closed, 1);

    item->openFails = true;
    EXPECT_FALSE(list.ActivatePlayList(true));
    EXPECT_FALSE(list.IsLive());
    host.swapResult = -1;
    item->openFails = false;
    EXPECT_FALSE(list.ActivatePlayList(true));
    EXPECT_TRUE(list.IsLive());
    EXPECT_EQ(item->GetStatusMessage(), "Couldn't activate item.");
}

}  // namespace
