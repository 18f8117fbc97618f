#pragma once
// A desktop capture in a playlist: the settings it hands to its layer's desktop grabber.
// Threads: as CPlayListItem.
#include "app/Utilities.h"
#include "pipeline/PlayListItem.h"

class CDesktopGrabber;

class CDesktopCapturePlayListItem : public CPlayListItem {
public:
    static constexpr int kType = kDesktopCapture;
    static constexpr int kEntireDesktop = 0;
    static constexpr int kAreaAroundCursor = 1;
    static constexpr int kCustomArea = 2;
    static constexpr int kDefaultUpdateInterval = 500;
    // The intervals the desktop pane offers, in milliseconds; a playlist file's are held here.
    static constexpr int kShortestUpdateInterval = 20;
    static constexpr int kLongestUpdateInterval = 1000;

    CDesktopCapturePlayListItem(CPlayList& playList, int captureMode, int64_t duration)
        : CPlayListItem(playList, kDesktopCapture, "Desktop Capture", duration), captureMode_(captureMode) {}

    int GetCaptureMode();
    RectLTRB GetCaptureRect();
    int GetUpdateInterval();
    // Hand the value to the layer's grabber and keep it; 1.
    int SetCaptureRect(const RectLTRB& area);
    int SetUpdateInterval(int milliseconds);
    // Hands the mode, the area and the interval, in that order, to the layer's grabber; 1.
    int Open() override;

private:
    CDesktopGrabber* Grabber();

    const int captureMode_;
    int updateInterval_ = kDefaultUpdateInterval;
    RectLTRB captureRect_{0, 0, 320, 240};
};
