#include "pipeline/DesktopCapturePlayListItem.h"

#include "pipeline/DesktopGrabber.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/PlayList.h"

CDesktopGrabber* CDesktopCapturePlayListItem::Grabber() {
    IPlaylistHost* layer = GetPlayList().GetLayer();
    return layer ? layer->GetDesktopGrabber() : nullptr;
}

int CDesktopCapturePlayListItem::GetCaptureMode() {
    auto lock = LockPlayList();
    return captureMode_;
}

RectLTRB CDesktopCapturePlayListItem::GetCaptureRect() {
    auto lock = LockPlayList();
    return captureRect_;
}

int CDesktopCapturePlayListItem::GetUpdateInterval() {
    auto lock = LockPlayList();
    return updateInterval_;
}

int CDesktopCapturePlayListItem::SetCaptureRect(const RectLTRB& area) {
    auto lock = LockPlayList();
    if (CDesktopGrabber* grabber = Grabber()) grabber->SetCaptureRect(area);
    captureRect_ = area;
    return 1;
}

int CDesktopCapturePlayListItem::SetUpdateInterval(int milliseconds) {
    auto lock = LockPlayList();
    if (CDesktopGrabber* grabber = Grabber()) grabber->SetUpdateInterval(milliseconds);
    updateInterval_ = milliseconds;
    return 1;
}

int CDesktopCapturePlayListItem::Open() {
    auto lock = LockPlayList();
    if (CDesktopGrabber* grabber = Grabber()) {
        grabber->SetCaptureMode(captureMode_);
        grabber->SetCaptureRect(captureRect_);
        grabber->SetUpdateInterval(updateInterval_);
    }
    return 1;
}
