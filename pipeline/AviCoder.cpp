#include "pipeline/AviCoder.h"

#include <cstdio>

#include "app/LogFile.h"

namespace {
// The encoder writes here first; the target appears only once the movie is complete.
std::string PartialPath(const std::string& target) { return target + ".part"; }
}  // namespace

CAviCoder::~CAviCoder() { CAviCoder::Destroy(); }

int CAviCoder::CodeFile(const std::string& sourcePath, const std::string& targetPath) {
    CTraceScope trace(0, "CAviCoder::CodeFile");
    Destroy();
    sourcePath_ = sourcePath;
    targetPath_ = targetPath;
    g_LogFile.PrintLevel(0, "Initializing internal interfaces.\n");
    HResult result = targetPath.empty() ? kInvalidArg : CreateTranscodingGraph(sourcePath, PartialPath(targetPath));
    if (Failed(result)) {
        CGraphMgr::Destroy();
        failed_ = true;
    } else {
        DumpGraphToLog();
    }
    g_LogFile.PrintLevel(0, "Finished creating graph with hr=%X.\n", unsigned(result));
    return Succeeded(result) ? 1 : 0;
}

void CAviCoder::DrainEvents() {
    GraphEvent event;
    while (!complete_ && !failed_ && GetEvent(event)) {
        if (event.code == EC_COMPLETE) {
            // The writer closes the file when the graph stops; only then is it whole.
            SetFilterGraphState(kGraphStopped);
            complete_ = std::rename(PartialPath(targetPath_).c_str(), targetPath_.c_str()) == 0;
            failed_ = !complete_;
            if (failed_) g_LogFile.PrintLevel(0, "Couldn't write %s.\n", targetPath_.c_str());
        } else if (event.code == EC_ERRORABORT || event.code == EC_USERABORT) {
            g_LogFile.PrintLevel(0, "Coding of %s failed.\n", sourcePath_.c_str());
            failed_ = true;
            CGraphMgr::Destroy();
            std::remove(PartialPath(targetPath_).c_str());
        }
    }
}

int CAviCoder::IsCodingComplete() {
    DrainEvents();
    return complete_ ? 1 : 0;
}

int CAviCoder::IsCodingFailed() {
    DrainEvents();
    return failed_ ? 1 : 0;
}

HResult CAviCoder::Destroy() {
    CGraphMgr::Destroy();
    if (!targetPath_.empty() && !complete_) std::remove(PartialPath(targetPath_).c_str());
    sourcePath_.clear();
    targetPath_.clear();
    complete_ = failed_ = false;
    return kOk;
}
