#pragma once
// The graph pool behind the playlists' narrow view of it. Holds the pool by reference; the
// pool must outlive it. Threads: those of the pool's own operations.
#include "pipeline/IPlaylistInputs.h"

class CPelzoraGraphMgr;

class GraphPoolInputs final : public IPlaylistInputs {
public:
    explicit GraphPoolInputs(CPelzoraGraphMgr& pool) : pool_(pool) {}

    bool SetInputState(const std::string& key, int state) override;
    int SetInputVolume(const std::string& key, int level) override;
    bool IsInputEnded(const std::string& key) override;
    int ResetInputEnded(const std::string& key) override;
    bool IsInputFailed(const std::string& key) override;
    int64_t GetInputDuration(const std::string& key) override;
    int64_t GetInputPosition(const std::string& key) override;
    int SetInputPosition(const std::string& key, int64_t milliseconds) override;

private:
    CPelzoraGraphMgr& pool_;
};
