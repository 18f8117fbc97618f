#include "pipeline/LayerPlayList.h"

#include "pipeline/BlankPlayListItem.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/VideoLayer.h"

namespace {

static_assert(PlayListItemKind::kCamera == CPlayListItem::kCamera && PlayListItemKind::kMovie == CPlayListItem::kMovie &&
              PlayListItemKind::kImage == CPlayListItem::kImage &&
              PlayListItemKind::kDesktop == CPlayListItem::kDesktopCapture &&
              PlayListItemKind::kBlank == CPlayListItem::kBlank);
static_assert(PlaybackMode::kPlaying == CPlayList::kPlaying && PlaybackMode::kPaused == CPlayList::kPaused &&
              PlaybackMode::kStopped == CPlayList::kStopped);

constexpr int64_t kUnlimited = -1;

CPlayListItemRef MakeSourceItem(CPlayList& playList, const VideoSourceDesc& source) {
    switch (source.type) {
    case VideoSourceDesc::kCamera:
        return CPlayListItemRef::Make<CCameraPlayListItem>(playList, source.name, kUnlimited);
    case VideoSourceDesc::kDesktop: {
        auto item = CPlayListItemRef::Make<CDesktopCapturePlayListItem>(playList, source.captureMode, kUnlimited);
        auto* desktop = static_cast<CDesktopCapturePlayListItem*>(item.Get());
        desktop->SetUpdateInterval(source.refreshInterval);
        if (source.captureMode == VideoSourceDesc::kCustomArea) desktop->SetCaptureRect(source.captureArea);
        return item;
    }
    case VideoSourceDesc::kBlank:
        return CPlayListItemRef::Make<CBlankPlayListItem>(playList, source.blankColor, kUnlimited);
    default:
        return {};
    }
}

}  // namespace

CLayerPlayList::CLayerPlayList(CVideoLayer& layer, IPlaylistHost& model, const std::string& name,
                               WindowHandle notifyWindow)
    : layer_(layer), model_(model) {
    playList_.SetLayer(this);
    playList_.SetName(name);
    playList_.SetNotifyWindow(notifyWindow);
    playList_.Init();
}

CLayerPlayList::~CLayerPlayList() { playList_.Destroy(); }

void CLayerPlayList::Destroy() { playList_.Destroy(); }

void CLayerPlayList::ActivatePlayList(int active) { playList_.ActivatePlayList(active != 0); }

void CLayerPlayList::DeleteAllItems() { playList_.DeleteAllItems(); }

bool CLayerPlayList::StartSourceItem(const VideoSourceDesc& source) {
    CPlayListItemRef item = MakeSourceItem(playList_, source);
    if (!item) return false;
    const int position = playList_.InsertItem(item, 0);
    return position >= 0 && playList_.ActivateItem(position, true);
}

void CLayerPlayList::SetPlaybackMode(int mode) { playList_.SetPlaybackMode(mode); }

bool CLayerPlayList::Load(PlayListRead& read) { return playList_.Load(read); }

bool CLayerPlayList::Save(const std::string& path, std::string* error) { return playList_.Save(path, error); }

CPlayListItemRef CLayerPlayList::DesktopItem() {
    CPlayListItemRef item = playList_.GetItem(0);
    if (!item || item->GetType() != CPlayListItem::kDesktopCapture) return {};
    return item;
}

int CLayerPlayList::SetDesktopCaptureRect(const RectLTRB& area) {
    CPlayListItemRef item = DesktopItem();
    return item ? static_cast<CDesktopCapturePlayListItem*>(item.Get())->SetCaptureRect(area) : 0;
}

int CLayerPlayList::SetDesktopUpdateInterval(int milliseconds) {
    CPlayListItemRef item = DesktopItem();
    return item ? static_cast<CDesktopCapturePlayListItem*>(item.Get())->SetUpdateInterval(milliseconds) : 0;
}

int CLayerPlayList::GetPlaybackMode() { return playList_.GetPlaybackMode(); }

int CLayerPlayList::GetActiveItemIndex() { return playList_.GetActiveItemIndex(); }

bool CLayerPlayList::GetItemInfo(int index, PlayListItemInfo& info) {
    CPlayListItemRef item = playList_.GetItem(index);
    if (!item) return false;
    info = PlayListItemInfo{};
    info.kind = item->GetType();
    if (info.kind == CPlayListItem::kCamera) info.key = item->GetName();
    if (info.kind == CPlayListItem::kMovie) info.key = static_cast<CMoviePlayListItem*>(item.Get())->GetGraphKey();
    if (info.kind == CPlayListItem::kBlank) info.blankColor = static_cast<CBlankPlayListItem*>(item.Get())->GetColor();
    return true;
}

bool CLayerPlayList::LockItemFrame(int index, FrameView& picture) {
    lentItem_ = playList_.GetItem(index);
    if (!lentItem_ || lentItem_->GetType() != CPlayListItem::kImage) return false;
    lentFrame_ = static_cast<CImagePlayListItem*>(lentItem_.Get())->GetFrame();
    picture = lentFrame_.view();
    return !lentFrame_.empty();
}

void CLayerPlayList::ReleaseItemFrame(int) {
    lentFrame_.Release();
    lentItem_ = CPlayListItemRef();
}

void CLayerPlayList::SetItemThumbnail(int index, const FrameView& picture) {
    CPlayListItemRef item = playList_.GetItem(index);
    if (item) item->SetThumbnail(picture.width(), picture.height(), picture.stride(), picture.data());
}

int CLayerPlayList::UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) {
    return model_.UpdateGraphTopologyOnSourceChange(oldItem, newItem);
}

bool CLayerPlayList::GetPosterFrame(const std::string& path, Frame& frame) {
    return model_.GetPosterFrame(path, frame);
}

bool CLayerPlayList::GetPosterThumbnail(const std::string& path, int width, Frame& frame) {
    return model_.GetPosterThumbnail(path, width, frame);
}

int CLayerPlayList::GetLayerIndex() { return layer_.GetIndex(); }

CDesktopGrabber* CLayerPlayList::GetDesktopGrabber() { return layer_.GetDesktopGrabber(); }

IPlaylistInputs* CLayerPlayList::GetInputs() { return model_.GetInputs(); }
