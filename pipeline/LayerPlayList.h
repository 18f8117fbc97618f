#pragma once
// One of a video layer's playlists as the layer and the composition use it: a CPlayList whose
// items reach the layer (its index, its desktop grabber) and, through the model, the graph
// pool (input swaps, poster frames, run state). The model creates one per layer and source
// type when the layer asks (IVideoProcessorHost::CreatePlayList).
//
// Threads: as ILayerPlaylist. LockItemFrame and ReleaseItemFrame are for the frame pump only,
// which keeps the locked picture between the two calls.
#include <string>

#include "pipeline/ILayerPlaylist.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "pipeline/PlayListItemRef.h"

class CVideoLayer;

class CLayerPlayList : public ILayerPlaylist, public IPlaylistHost {
public:
    // GUI thread. Names the playlist, tells it the window for its messages and starts it.
    // `model` must outlive the playlist.
    CLayerPlayList(CVideoLayer& layer, IPlaylistHost& model, const std::string& name, WindowHandle notifyWindow);
    ~CLayerPlayList() override;

    CPlayList* GetPlayList() override { return &playList_; }

    void Destroy() override;
    void ActivatePlayList(int active) override;
    void DeleteAllItems() override;
    bool StartSourceItem(const VideoSourceDesc& source) override;
    void SetPlaybackMode(int mode) override;
    bool Load(PlayListRead& read) override;
    bool Save(const std::string& path, std::string* error) override;
    int SetDesktopCaptureRect(const RectLTRB& area) override;
    int SetDesktopUpdateInterval(int milliseconds) override;
    int GetPlaybackMode() override;
    int GetActiveItemIndex() override;
    bool GetItemInfo(int index, PlayListItemInfo& info) override;
    bool LockItemFrame(int index, FrameView& picture) override;
    void ReleaseItemFrame(int index) override;
    void SetItemThumbnail(int index, const FrameView& picture) override;

    int UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) override;
    bool GetPosterFrame(const std::string& path, Frame& frame) override;
    bool GetPosterThumbnail(const std::string& path, int width, Frame& frame) override;
    int GetLayerIndex() override;
    CDesktopGrabber* GetDesktopGrabber() override;
    IPlaylistInputs* GetInputs() override;

private:
    // The live desktop item (item 0), or an empty reference.
    CPlayListItemRef DesktopItem();

    CVideoLayer& layer_;
    IPlaylistHost& model_;
    CPlayList playList_;
    // Frame pump only: the still image whose picture is lent out, and that picture's lock.
    CPlayListItemRef lentItem_;
    CImagePlayListItem::LockedFrame lentFrame_;
};
