#pragma once
// A capture device in a playlist. Its frames come from the graph pool, under the camera's name.
// Threads: as CPlayListItem.
#include "pipeline/PlayListItem.h"

class CCameraPlayListItem : public CPlayListItem {
public:
    static constexpr int kType = kCamera;
    CCameraPlayListItem(CPlayList& playList, std::string displayName, int64_t duration)
        : CPlayListItem(playList, kCamera, std::move(displayName), duration) {}

    // A failure (status 0) always shows the camera's own text.
    void SetStatus(int status, const std::string& message) override;
};
