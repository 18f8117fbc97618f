#pragma once
// A fake of what the compositor needs of the model (folders, profile, main window, pump,
// cameras) and of the layers' playlists, plus small pictures whose every pixel is distinct,
// so that a mirrored, flipped or shifted copy never passes for the right one.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/XmlProfile.h"
#include "pipeline/BaseVideoEffect.h"
#include "pipeline/ILayerPlaylist.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/IVideoProcessorHost.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"

namespace composetest {

class FakePlayList : public ILayerPlaylist {
public:
    void Destroy() override { calls.push_back("Destroy"); }
    void ActivatePlayList(int active) override { calls.push_back("Activate" + std::to_string(active)); }
    void DeleteAllItems() override {
        calls.push_back("DeleteAll");
        items.clear();
        activeIndex = -1;
    }
    bool StartSourceItem(const VideoSourceDesc& source) override;
    void SetPlaybackMode(int value) override { mode = value; }
    bool Load(PlayListRead&) override { return true; }
    bool Save(const std::string&, std::string*) override { return saveResult; }
    int SetDesktopCaptureRect(const RectLTRB&) override { return items.empty() ? 0 : 1; }
    int SetDesktopUpdateInterval(int) override { return items.empty() ? 0 : 1; }

    int GetPlaybackMode() override { return mode; }
    int GetActiveItemIndex() override { return activeIndex; }
    bool GetItemInfo(int index, PlayListItemInfo& info) override;
    bool LockItemFrame(int index, FrameView& picture) override;
    void ReleaseItemFrame(int) override { ++releases; }
    void SetItemThumbnail(int, const FrameView&) override { ++thumbnails; }

    // Makes the playlist hold one item and play it.
    void Show(const PlayListItemInfo& item, int playbackMode = PlaybackMode::kPlaying);

    std::vector<PlayListItemInfo> items;
    int activeIndex = -1;
    int mode = PlaybackMode::kStopped;
    bool startResult = true;
    bool saveResult = true;
    const Frame* image = nullptr;  // a still image item's current picture
    int releases = 0;
    int thumbnails = 0;
    std::vector<std::string> calls;
};

// The model's side of real playlists, without a graph pool.
class FakePlaylistModel : public IPlaylistHost {
public:
    int UpdateGraphTopologyOnSourceChange(CPlayListItem*, CPlayListItem*) override { return 0; }
    bool GetPosterFrame(const std::string&, Frame&) override { return false; }
    int GetLayerIndex() override { return -1; }
    CDesktopGrabber* GetDesktopGrabber() override { return nullptr; }
    IPlaylistInputs* GetInputs() override { return nullptr; }
};

class FakeHost : public IVideoProcessorHost {
public:
    FakeHost();
    ~FakeHost();

    std::string GetSettingsFolder() override { return folder.path(); }
    std::string GetDataFolder() override { return dataFolder; }
    CXmlProfile* GetProfile() override { return &profile; }
    std::string GetCameraName(int index) override { return index == 0 ? camera : std::string(); }
    WindowHandle GetMainWindow() override;
    CFileMapping* GetFileMapping() override { return channel; }
    void SuspendFramePump(bool resume) override { suspendDepth += resume ? -1 : 1; }
    void AdjustCameraInputResolution(const std::string& name, int width, int height) override {
        adjusted.push_back(name + " " + std::to_string(width) + "x" + std::to_string(height));
    }
    void DestroyGraphPool() override { ++poolDestroyed; }
    void CaptureMouse(WindowHandle) override { ++captures; }
    void ReleaseMouseCapture() override { ++releases; }
    std::unique_ptr<ILayerPlaylist> CreatePlayList(CVideoLayer& layer, int sourceType, const std::string& name) override;

    // The playlist of a layer (by name) and source type.
    FakePlayList& PlayList(const std::string& layer, int type) { return *playlists.at(layer + "/" + std::to_string(type)); }
    // Delivers the posted messages.
    void Pump();

    testsupport::TempFolder folder;
    std::string dataFolder;
    CXmlProfile profile;
    std::string camera;
    CFileMapping* channel = nullptr;
    // When set, the layers get real playlists over this model instead of fakes.
    IPlaylistHost* realPlaylists = nullptr;
    int suspendDepth = 0;
    int poolDestroyed = 0;
    int captures = 0;
    int releases = 0;
    std::vector<std::string> adjusted;
    std::map<std::string, FakePlayList*> playlists;  // owned by the layers
    // Messages the main window got, as (id, wParam, lParam).
    std::vector<std::vector<long long>> messages;

private:
    std::unique_ptr<FunctionMessageTarget> window_;
};

// Inverts every byte it is given.
class InvertEffect : public CBaseVideoEffect {
public:
    explicit InvertEffect(std::string name = "Invert")
        : CBaseVideoEffect(nullptr, "Invert", std::move(name), "", 0, 0, 0, 1) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId, const FramePoint*, uintptr_t) override { return mouseAnswer; }
    int mouseAnswer = 0;
};

// A picture whose pixel (x, y) (y counted in memory rows) holds B = x, G = y, R = 200 + tag.
Frame Pattern(int width, int height, int tag = 0);
// The three bytes of a pixel.
std::vector<int> PixelAt(const FrameView& frame, int x, int memoryRow);
// True when the frame's region (memory rows) equals `source`'s region starting at (sx, sy).
bool RegionEquals(const FrameView& frame, const RectLTRB& region, const FrameView& source, int sx, int sy);
// True when every pixel of the region (memory rows) has the colour.
bool RegionIs(const FrameView& frame, const RectLTRB& region, uint8_t b, uint8_t g, uint8_t r);

}  // namespace composetest
