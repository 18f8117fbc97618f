#pragma once
// What a playlist and its items need of the layer that owns them and of the application
// model: the swap of graph-pool inputs when the active item changes, a movie's poster frame
// for its thumbnail, the layer's index and desktop grabber, and the graph pool. The layer
// hands one to each of its playlists (CPlayList::SetLayer); the playlist does not own it.
#include <string>

class CDesktopGrabber;
class CPlayListItem;
class Frame;
class IPlaylistInputs;

class IPlaylistHost {
public:
    // Removes the old item's camera or movie input from the graph pool and adds the new one's
    // (either may be null), giving a movie its graph key. Negative on failure. GUI thread.
    virtual int UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) = 0;
    // The first frame of the movie file, bottom-up B,G,R. False when there is none. Called on
    // the playlist's thumbnail thread.
    virtual bool GetPosterFrame(const std::string& path, Frame& frame) = 0;
    // The same, `width` pixels wide in the movie's shape: the graph scales it before it is
    // converted, which costs a thumbnail far less than a whole picture. Hosts that cannot
    // scale give the whole picture. The playlist's thumbnail thread.
    virtual bool GetPosterThumbnail(const std::string& path, int /*width*/, Frame& frame) {
        return GetPosterFrame(path, frame);
    }
    // The owning layer's index. Any thread.
    virtual int GetLayerIndex() = 0;
    // The owning layer's desktop grabber, or null. Any thread.
    virtual CDesktopGrabber* GetDesktopGrabber() = 0;
    // The graph pool, or null while there is none. Any thread.
    virtual IPlaylistInputs* GetInputs() = 0;

protected:
    ~IPlaylistHost() = default;
};
