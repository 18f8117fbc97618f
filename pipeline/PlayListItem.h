#pragma once
// One source a playlist can make live on its layer: a camera, a movie file, a still or
// animated picture, a desktop capture or a plain colour. The kinds derive from this class.
// Items are shared through CPlayListItemRef (an intrusive count); the last reference deletes
// the item through its virtual destructor.
//
// Threads: any thread. Every operation but AddRef, Release, GetPlayList, GetType and GetName
// takes the owning playlist's lock (re-entrant) for its duration, once the item is shared: an
// item is made by one thread, and shared when its playlist takes it (InsertItem, AppendItems)
// or Share is called; until then only the thread making it uses it, and takes no lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include "app/Messages.h"
#include "pipeline/StoredThumbnail.h"

class CPlayList;
class CxImage;

class CPlayListItem {
public:
    static constexpr int kCamera = 0;
    static constexpr int kMovie = 1;
    static constexpr int kImage = 2;
    static constexpr int kDesktopCapture = 3;
    static constexpr int kBlank = 4;

    static constexpr int kThumbnailWidth = 160;
    // The longest duration a playlist file may give an item, 99:59:59: the most that a row's
    // hours, minutes and seconds of two digits each show.
    static constexpr int64_t kLongestStoredDuration = (99 * 3600 + 59 * 60 + 59) * int64_t(1000);

    // The playlist must outlive every use of the item.
    CPlayListItem(CPlayList& playList, int type, std::string name, int64_t duration);
    virtual ~CPlayListItem();
    CPlayListItem(const CPlayListItem&) = delete;
    CPlayListItem& operator=(const CPlayListItem&) = delete;

    // From now on other threads may use the item: its operations take the playlist's lock.
    // Its playlist calls this as it takes the item.
    void Share();
    void AddRef();
    // The release that brings the count to 0 or below deletes the item.
    void Release();
    int32_t GetRefCount() const { return references_.load(); }

    CPlayList& GetPlayList() const { return playList_; }
    int GetType() const { return type_; }
    // The camera's display name, the file's full path, or the kind's fixed name.
    const std::string& GetName() const { return name_; }
    // 1 usable, 0 failed.
    int GetStatus();
    std::string GetStatusMessage();

    // The 160-pixel-wide thumbnail, or null. A thumbnail kept in a stored file may be out of
    // memory (the playlist holds only those of the rows shown lately): null then, and the
    // thumbnail thread reads it back and posts WM_PLAYLIST_THUMBNAIL_READY. One not made yet
    // is made, with those of the rows near it, before the rest of the list's. The picture
    // stays valid while the returned pointer is held.
    virtual std::shared_ptr<const CxImage> GetThumbnail();
    // The thumbnail in memory, or kept in a stored file; asks for no reading.
    bool HasThumbnail();
    // The thumbnail if it is in memory now; asks for no reading.
    std::shared_ptr<const CxImage> HeldThumbnail();
    // Makes the thumbnail from 24-bit rows (bottom row first, `bytesPerLine` apart) and posts
    // WM_PLAYLIST_THUMBNAIL_READY, once: false, changing nothing, when the item has one
    // already (in memory or stored) or the picture is empty.
    virtual bool SetThumbnail(int width, int height, int bytesPerLine, const uint8_t* pixels);
    // The 160-pixel-wide picture of such rows, or null when they are empty. Any thread.
    static std::unique_ptr<CxImage> MakeThumbnail(int width, int height, int bytesPerLine, const uint8_t* pixels);
    // The playlist file's copy of the thumbnail: named by the file the item was read from (the
    // thumbnail thread reads it there) or noted when it was written. Empty when none.
    StoredThumbnail GetStoredThumbnail();
    void SetStoredThumbnail(StoredThumbnail stored);
    // The thumbnail thread's: puts a thumbnail read back from its stored file in memory, or
    // takes one out of it (read back from its stored file when shown again, or made again from
    // the item's own file when it has none).
    void HoldThumbnail(std::shared_ptr<const CxImage> picture);
    void DropThumbnail();
    virtual void SetStatus(int status, const std::string& message);
    // 1 on success. The base does nothing.
    virtual int Open();
    virtual int Close();
    // Milliseconds; -1 is without limit.
    virtual int64_t GetDuration();
    virtual int SetDuration(int64_t milliseconds);
    virtual int64_t GetPosition();
    virtual int SetPosition(int64_t milliseconds);

protected:
    // The owning playlist's lock.
    std::unique_lock<std::recursive_mutex> LockPlayList() const;

private:
    std::atomic<int32_t> references_{0};
    std::atomic<bool> shared_{false};
    int status_ = 1;
    std::shared_ptr<const CxImage> thumbnail_;
    StoredThumbnail storedThumbnail_;
    // When GetThumbnail last gave the thumbnail: the least recent is taken out of memory first.
    uint64_t lastShown_ = 0;
    // Queued for the thumbnail thread to read back, or to make before the rest of the list.
    bool wanted_ = false;
    bool shownWithout_ = false;
    friend class CPlayList;
    std::string statusMessage_;
    CPlayList& playList_;
    const int type_;
    const std::string name_;
    int64_t duration_;
    int64_t position_ = 0;
};

// The part of a path after its last '/', the whole path when it has none.
std::string FileNameOfPath(const std::string& path);
// The text shown when a movie or picture file cannot be played.
std::string FileCannotBeOpenedMessage(const std::string& path);
