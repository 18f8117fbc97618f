#include "pipeline/MoviePlayListItem.h"

#include <algorithm>

#include "pipeline/IPlaylistHost.h"
#include "pipeline/IPlaylistInputs.h"
#include "pipeline/PlayList.h"

std::string CMoviePlayListItem::GetGraphKey() {
    auto lock = LockPlayList();
    return graphKey_;
}

void CMoviePlayListItem::SetGraphKey(const std::string& key) {
    auto lock = LockPlayList();
    graphKey_ = key;
}

void CMoviePlayListItem::SetStatus(int status, const std::string& message) {
    CPlayListItem::SetStatus(status, status == 0 ? FileCannotBeOpenedMessage(GetName()) : message);
}

IPlaylistInputs* CMoviePlayListItem::Inputs() {
    IPlaylistHost* layer = GetPlayList().GetLayer();
    return layer ? layer->GetInputs() : nullptr;
}

int64_t CMoviePlayListItem::GetDuration() {
    // The pool is asked without the playlist's lock: its calls may wait for the frame pump,
    // which itself takes this lock to read picture items.
    std::string key = GetGraphKey();
    IPlaylistInputs* inputs = Inputs();
    const int64_t duration = inputs ? inputs->GetInputDuration(key) : 0;
    if (duration <= 0) return std::max<int64_t>(CPlayListItem::GetDuration(), 0);
    CPlayListItem::SetDuration(duration);
    return duration;
}

int CMoviePlayListItem::SetDuration(int64_t) { return 0; }

int64_t CMoviePlayListItem::GetPosition() {
    std::string key;
    {
        auto lock = LockPlayList();
        if (graphKey_.empty()) return CPlayListItem::GetPosition();
        key = graphKey_;
    }
    IPlaylistInputs* inputs = Inputs();
    int64_t position = inputs ? inputs->GetInputPosition(key) : 0;
    CPlayListItem::SetPosition(position);
    return position;
}

int CMoviePlayListItem::SetPosition(int64_t milliseconds) {
    std::string key;
    {
        // A movie not yet given a graph keeps the position for the graph to start at.
        auto lock = LockPlayList();
        if (graphKey_.empty()) return CPlayListItem::SetPosition(milliseconds);
        key = graphKey_;
    }
    IPlaylistInputs* inputs = Inputs();
    return inputs ? inputs->SetInputPosition(key, milliseconds) : 0;
}
