#pragma once
// An ordered list of playlist items, at most one of them active, and how the list plays:
// playing, paused or stopped, looping, shuffling, volume and mute. The model's 40 ms Tick
// moves on to the next item when a timed item's duration is over, a movie ends or an item
// fails. A worker thread makes the thumbnails of movie and picture items. The playlist tells
// its notification window with WM_PLAYLIST_ITEM_ACTIVATED .. WM_PLAYLIST_ITEM_FAILED.
//
// Threads: the GUI thread for everything but the item lookups (GetItemCount, GetItem,
// GetItemIndex, GetActiveItemIndex, GetLayer, GetName, GetNotifyWindow, Now, LockItems),
// which any thread may call. Init starts the thumbnail thread and Destroy stops it.
// The lock is re-entrant; it is never held while the host or the graph pool is called (the
// pool may wait for the frame pump, which takes this lock to read picture items).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "pipeline/PlayListFile.h"
#include "pipeline/PlayListItemRef.h"
#include "platform/Event.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class IPlaylistHost;
class IPlaylistInputs;
class PlayListRead;

class CPlayList {
public:
    static constexpr int kPlaying = 0;
    static constexpr int kPaused = 1;
    static constexpr int kStopped = 2;
    static constexpr int kSilentVolume = -10000;

    // Milliseconds of a monotonic clock; tests hand in their own.
    using Clock = std::function<int64_t()>;
    static int64_t MonotonicMilliseconds();

    explicit CPlayList(Clock clock = MonotonicMilliseconds);
    ~CPlayList();  // runs Destroy
    CPlayList(const CPlayList&) = delete;
    CPlayList& operator=(const CPlayList&) = delete;

    // Starts the thumbnail thread.
    void Init();
    // Forgets the window, drops every item (deactivating the active one), stops the thumbnail
    // thread and waits for it. Safe to call twice.
    void Destroy();
    // Stops the thumbnail thread and waits for it, so that it writes nothing beside the store
    // file any more: the end's save then writes the thumbnails made and not yet stored itself,
    // and the list it saves names every thumbnail file there. Safe to call twice; Init starts
    // the thread again.
    void StopThumbnails();

    void SetLayer(IPlaylistHost* layer);
    IPlaylistHost* GetLayer();
    void SetName(const std::string& name);
    std::string GetName();
    void SetNotifyWindow(WindowHandle window);
    WindowHandle GetNotifyWindow();
    // Seeds the generator that shuffling draws from (seeded with the time otherwise).
    void SeedRandom(uint32_t seed);
    int64_t Now() const { return clock_(); }
    // The lock that guards the list and every item's fields.
    std::unique_lock<std::recursive_mutex> LockItems();

    int GetItemCount();
    // An empty reference when the position is out of range.
    CPlayListItemRef GetItem(int position);
    // -1 when the item is not in the list.
    int GetItemIndex(const CPlayListItemRef& item);
    int GetItemIndex(const CPlayListItem* item);
    int GetActiveItemIndex();
    CPlayListItemRef GetActiveItem();

    // Inserts at 0 .. count (count appends) and wakes the thumbnail thread. The position, or
    // -1 (nothing inserted) for a position outside that range or an empty reference.
    int InsertItem(const CPlayListItemRef& item, int position);
    // Appends a file's items (none empty) in one step, as InsertItem would one by one.
    void AppendItems(std::vector<CPlayListItemRef> items);
    // Removing the active item activates the one that takes its place (the previous one when
    // it was the last). False for a position out of range.
    bool DeleteItem(int position);
    void DeleteAllItems();

    int GetPlaybackMode();
    // kPlaying, kPaused or kStopped; false for another value.
    bool SetPlaybackMode(int mode);
    bool IsLoopEnabled();
    void EnableLoop(bool enable);
    bool IsShuffleEnabled();
    void EnableShuffle(bool enable);
    int GetVolumeLevel();
    // False, changing nothing, outside -10000 .. 0; else the pool's answer for an active movie.
    bool SetVolumeLevel(int level);
    bool IsVolumeMuted();
    void MuteVolume(bool mute);

    // Makes the playlist the layer's live one, or not. True on success.
    bool ActivatePlayList(bool live);
    bool IsLive();
    // Makes the item at `position` active (-1 or out of range: none). False when it failed.
    bool ActivateItem(int position, bool reset);
    int GetNextItemIndex();
    int GetPrevItemIndex();
    // One step of play; always true.
    bool Tick();

    // A playing movie gets its thumbnail from its own frames when they are drawn; the
    // thumbnail thread opens the movie a second time for it only when none came this long
    // after the thread first found it waiting.
    static constexpr int64_t kDrawnThumbnailWaitMs = 2000;

    // Playlist files; see PlayListFile. The thumbnail thread waits for a file's whole list;
    // Load itself decodes no thumbnail, and the file's items are inserted without a trace
    // line each. Load's items that the file held but that could not be read are counted in
    // ItemsSkippedByLoad (0 after a load that failed).
    bool Load(const std::string& path);
    // Load from a file read ahead (see PlayListRead).
    bool Load(PlayListRead& read);
    // Writes the list and its thumbnails unless the file holds this very list already: one
    // unchanged since Load read it or Save wrote it there is not written again (true).
    bool Save(const std::string& path, std::string* error = nullptr);
    int ItemsSkippedByLoad() const { return skippedByLoad_; }
    // Whether the list's items and settings are as the file at `path` was read or written
    // last, and the file as it was then (thumbnails made meanwhile are no change).
    bool IsStoredAt(const std::string& path);

    // The file this list is kept in (a layer's list): a thumbnail made in this run is
    // written beside it at once, so an end has only the list itself to write, and a
    // thumbnail whose file is there is held in memory only while its row is shown lately
    // (kHeldThumbnails of them). A list kept in no file holds its thumbnails. One the file's
    // folder refuses is held the same way and made again when its row is shown; while the
    // folder refuses, only the rows shown get their thumbnails made.
    void SetStoreFile(const std::string& path);
    std::string GetStoreFile();
    static constexpr size_t kHeldThumbnails = 512;
    // Rows on either side of one asked for whose stored thumbnails are read with it.
    static constexpr int kNearRows = 24;
    // The thumbnail thread looks at the stored thumbnail files a read named this long after the
    // read (on the playlist's clock): not while the window is being built beside it.
    static constexpr int64_t kLookDelayMs = 1000;

    // Tests: called by the thumbnail thread before it makes an item's thumbnail, with the item
    // and the token that asks the thread to stop. Empty for none.
    using MakeSeam = std::function<void(CPlayListItem&, std::stop_token)>;
    void SetMakeSeamForTests(MakeSeam seam);

private:
    struct State {
        IPlaylistHost* layer = nullptr;
        std::string name;
        bool live = false;
        WindowHandle notifyWindow = 0;
        std::vector<CPlayListItemRef> items;
        // Hashed; made once after a file's items are in (`positionsStale` meanwhile), not
        // item by item.
        std::unordered_map<const CPlayListItem*, int> positions;
        bool positionsStale = false;
        CPlayListItemRef active;
        bool loop = true;
        bool shuffle = false;
        int volume = -2000;
        bool mute = true;
        int mode = kPaused;
        bool loading = false;  // a file is being read: the thumbnail thread waits for its end
        int64_t readAt = 0;    // when the last read ended
        std::string storeFile;
        bool storeFailureTold = false;
        // The store file's folder refused the last thumbnail written into it: only the rows
        // shown get theirs made, until a write succeeds again.
        bool storeRefused = false;
        // Items whose thumbnail is in memory and stored (or refused by the store file's folder),
        // and the order they were shown in.
        std::vector<CPlayListItemRef> held;
        uint64_t shownCount = 0;
        // Stored thumbnails asked for, and thumbnails made in this run not stored yet.
        std::vector<CPlayListItemRef> wanted;
        // Rows shown without a thumbnail made yet, and the rows near them: made first.
        std::deque<CPlayListItemRef> shownWithout;
        std::vector<CPlayListItemRef> toStore;
        // The file last read or written, and the list's form then.
        PlayListFile::Form storedForm;
        MakeSeam makeSeam;
        int64_t pauseStart = 0;
        int64_t playStart = 0;
        Rand random;
    };
    using StateLock = Guarded<State, std::recursive_mutex>;

    static void RebuildPositions(State& state);
    // The positions after an insertion at `inserted`.
    static void NotePositionsFrom(State& state, int inserted);
    static int PositionOf(State& state, const CPlayListItem* item);
    // r of the shuffle formulas: 0 <= r < 1.
    static double NextRandomFraction(State& state);
    // The position playing forward (step +1) or backward (-1) goes to.
    int StepIndexLocked(State& state, int step);
    // Sets the active movie's graph volume from the stored level and mute flag: the pool's
    // answer, -1 without an active movie.
    int ApplyVolume();
    int LayerIndex();
    IPlaylistInputs* Inputs();
    void SendFailed(const CPlayListItemRef& item);
    void SendProgress(int position);
    // The end of the active movie (or its failure): rewind and stop at the end without loop,
    // else move on.
    void FinishMovie(const CPlayListItemRef& item);
    // The active timed item's play clock and duration.
    void AdvanceTimedItem(const CPlayListItemRef& item);

    // Names of playing movies waiting for their drawn thumbnail, with when that wait began.
    using DrawnWaits = std::map<std::string, int64_t>;

    void ThumbnailWorker(std::stop_token stop);
    // The movies and pictures still without a thumbnail, in list order, but for those
    // waiting for a drawn one (`waits` is left holding just those). With none, the rows shown
    // without one are forgotten: each was made or failed. While the store file's folder
    // refuses writes (*shownOnly), just the rows shown without one, taken out of that queue.
    std::vector<CPlayListItemRef> ItemsWithoutThumbnail(const std::set<std::string>& failed, DrawnWaits& waits,
                                                        bool& shownOnly);
    // The next row shown without a thumbnail (or near one), but for those in `waits`; empty
    // when there is none.
    CPlayListItemRef TakeShownWithout(const DrawnWaits& waits);
    // The item's thumbnail from its playlist file's copy, else from its movie or picture.
    bool MakeThumbnail(CPlayListItem& item);
    // Looks at the stored thumbnails a read only named (a file gone is made again) once
    // kLookDelayMs have passed since the read; `deferred` tells whether some wait for that.
    // False when the thread is to stop.
    bool NotePendingLooks(std::stop_token stop, bool& deferred);
    // False, forgetting the copy, when the item has none or it cannot be read.
    bool ReadStoredThumbnail(CPlayListItem& item);
    // The thumbnail thread's queued work: stored thumbnails asked for are read, thumbnails
    // made are written beside the store file. False when the thread is to stop.
    bool ServeQueues(std::stop_token stop);
    void StoreThumbnail(const CPlayListItemRef& item);

    // Called by the items (under the lock): a thumbnail given out, asked for while not in
    // memory, made, or read back into memory.
    friend class CPlayListItem;
    void NoteThumbnailShown(CPlayListItem& item);
    void WantThumbnail(CPlayListItem& item);
    void NoteThumbnailMade(CPlayListItem& item);
    void NoteThumbnailHeld(CPlayListItem& item);
    // Takes the least lately shown thumbnails out of memory down to kHeldThumbnails.
    static void DropLeastShown(State& state);

    const Clock clock_;
    StateLock state_;
    // Held while a save writes the list's files, and while the thumbnail thread writes one
    // beside the store file: a save never removes a thumbnail being written for the list.
    std::mutex storeMutex_;
    int skippedByLoad_ = 0;
    Event wake_{Event::Reset::Auto};
    std::jthread worker_;
};
