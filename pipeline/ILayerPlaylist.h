#pragma once
// What a video layer and the composition need of one of the layer's playlists: the live item
// of a camera, desktop or blank source, activation, playback mode, the playlist files, and on
// the frame pump the active item with its picture. The model supplies the playlists (the
// real ones over CPlayList); the layer owns them.
#include <cstdint>
#include <string>

#include "app/Frame.h"
#include "app/Utilities.h"
#include "app/VideoSourceDesc.h"

class CPlayList;
class PlayListRead;

// Item kinds, numbered as the items number them (not as source types).
struct PlayListItemKind {
    static constexpr int kNone = -1;
    static constexpr int kCamera = 0;
    static constexpr int kMovie = 1;
    static constexpr int kImage = 2;
    static constexpr int kDesktop = 3;
    static constexpr int kBlank = 4;
};

// Playback modes.
struct PlaybackMode {
    static constexpr int kPlaying = 0;
    static constexpr int kPaused = 1;
    static constexpr int kStopped = 2;
};

struct PlayListItemInfo {
    int kind = PlayListItemKind::kNone;
    std::string key;         // a camera's name or a movie's graph key
    uint32_t blankColor = 0;  // 0x00BBGGRR of a blank item
};

class ILayerPlaylist {
public:
    virtual ~ILayerPlaylist() = default;

    // ---- GUI thread ----
    // Stops the playlist's threads; called once before the layer goes.
    virtual void Destroy() = 0;
    virtual void ActivatePlayList(int active) = 0;
    virtual void DeleteAllItems() = 0;
    // Creates the one unlimited item of a camera, desktop or blank source (with the
    // description's capture mode, interval, area or colour), inserts it at 0 and activates
    // it. False when the activation failed.
    virtual bool StartSourceItem(const VideoSourceDesc& source) = 0;
    virtual void SetPlaybackMode(int mode) = 0;
    // A missing or bad file leaves the playlist as it is (false).
    // `read` was started ahead (see PlayListRead), so that a layer's lists are parsed side by side.
    virtual bool Load(PlayListRead& read) = 0;
    // False, with the reason in *error (when given), when the file was not written.
    virtual bool Save(const std::string& path, std::string* error) = 0;
    // Hand the desktop settings to the live desktop item (item 0): its result, 0 without one.
    virtual int SetDesktopCaptureRect(const RectLTRB& area) = 0;
    virtual int SetDesktopUpdateInterval(int milliseconds) = 0;
    // The playlist itself, which the panes drive (items, notify window, playback, volume);
    // it lives as long as this object. Null for a stand-in without one.
    virtual CPlayList* GetPlayList() { return nullptr; }

    // ---- Any thread (the frame pump composes with these) ----
    virtual int GetPlaybackMode() = 0;
    // -1 when no item is active.
    virtual int GetActiveItemIndex() = 0;
    // False when there is no item at the index.
    virtual bool GetItemInfo(int index, PlayListItemInfo& info) = 0;
    // A still image's current picture, holding the playlist until ReleaseItemFrame, which
    // follows in every case. False when there is no picture.
    virtual bool LockItemFrame(int index, FrameView& picture) = 0;
    virtual void ReleaseItemFrame(int index) = 0;
    // The composed picture of a movie or image item, from which it makes its thumbnail once.
    virtual void SetItemThumbnail(int index, const FrameView& picture) = 0;
};
