#pragma once
// Re-encodes a movie into an AVI file of MJPEG video. Run with SetFilterGraphState(2) and
// poll IsCodingComplete and IsCodingFailed until one of them answers 1.
#include <string>

#include "pipeline/GraphMgr.h"

class CAviCoder : public CGraphMgr {
public:
    CAviCoder() = default;
    ~CAviCoder() override;

    // Builds the graph, not running. 1 on success, 0 on failure (IsCodingFailed is then 1).
    int CodeFile(const std::string& sourcePath, const std::string& targetPath);
    // 1 once the whole movie was written.
    int IsCodingComplete();
    // 1 once the coding has failed; it will not complete then.
    int IsCodingFailed();
    HResult Destroy() override;

private:
    void DrainEvents();

    std::string sourcePath_;
    std::string targetPath_;
    bool complete_ = false;
    bool failed_ = false;
};
