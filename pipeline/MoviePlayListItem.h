#pragma once
// A movie file in a playlist. Its graph lives in the graph pool under the graph key the model
// gives it when it adds the movie's input; duration and position are the graph's.
// Threads: as CPlayListItem. The pool is always called without the playlist's lock.
#include "pipeline/PlayListItem.h"

class IPlaylistInputs;

class CMoviePlayListItem : public CPlayListItem {
public:
    static constexpr int kType = kMovie;
    // `knownDuration`: the length a saved playlist gives, until the graph tells its own.
    CMoviePlayListItem(CPlayList& playList, std::string path, int64_t knownDuration = 0)
        : CPlayListItem(playList, kMovie, std::move(path), knownDuration) {}

    std::string GetGraphKey();
    void SetGraphKey(const std::string& key);

    // A failure (status 0) always shows the movie's own text.
    void SetStatus(int status, const std::string& message) override;
    // The graph's length; without a graph the last length known (from a graph before, or
    // from the saved playlist), 0 when none is.
    int64_t GetDuration() override;
    // A movie lasts as long as its file: does nothing, 0.
    int SetDuration(int64_t milliseconds) override;
    // The graph's position (also stored); 0 without a graph. Before the movie is given a graph
    // key, the position its graph will start at (a saved playlist's, 0 when none).
    int64_t GetPosition() override;
    // Seeks the graph; the pool's answer (0 without a graph). Before the movie is given a graph
    // key, keeps the position for its graph to start at; 1.
    int SetPosition(int64_t milliseconds) override;

private:
    IPlaylistInputs* Inputs();

    std::string graphKey_;
};
