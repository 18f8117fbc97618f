#pragma once
// The graph pool and the frame pump. One frame-grabbing graph per live source: one per camera,
// shared by every layer that shows it and counted by references, and one per opened movie
// ("FILE%d"). Each source's settings (device, size, run state, volume, position) are kept in
// input tables, so every graph can be torn down while nobody watches and built again exactly
// where it was. While active, the pump thread composes the output every 40 ms plus the work's
// own time and writes it into slot 0 of the channel; while the output is paused, the slot and
// the preview keep the picture the pause began with, and at a new size the first composition
// made there.
//
// Threads: every operation is for the GUI thread, except LockOutputFrame/UnlockOutputFrame
// (any thread), WatchOutput (any thread) and the getters marked "any thread". Lock order: pool
// lock -> grabber locks -> output lock -> the channel's locks -> the compositor's locks (a
// composition made straight in the channel). A graph leaves the pool only while the pump is
// suspended, so a tick never touches a graph that goes away under it; the graph is torn down,
// and a camera's new one built, while the pump goes on.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Result.h"
#include "pipeline/GraphMgr.h"
#include "pipeline/IFrameComposer.h"
#include "pipeline/VideoInputDevice.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class CGraphMgr;
class CFileMapping;
class IMySampleGrabber;

class CPelzoraGraphMgr {
public:
    CPelzoraGraphMgr();
    ~CPelzoraGraphMgr();  // runs Destroy
    CPelzoraGraphMgr(const CPelzoraGraphMgr&) = delete;
    CPelzoraGraphMgr& operator=(const CPelzoraGraphMgr&) = delete;

    // What the pool works with: the compositor, the channel slot 0 goes to (either may be
    // null), the window that receives WM_GRAPHNOTIFY and the main window that is told of a
    // lost camera. Before the first SetActive.
    void Init(IFrameComposer* composer, CFileMapping* channel, WindowHandle notifyWindow, WindowHandle mainWindow);
    // Stops the pump for good and destroys every graph; the inputs stay recorded.
    void Destroy();

    // 0 for a new camera input, 1 for one that existed, kFail.
    HResult AddCameraInput(const std::string& name, std::shared_ptr<const IVideoDeviceMoniker> moniker, int width,
                           int height);
    HResult ReleaseCameraInput(const std::string& name);
    // Hands back the new input's key ("FILE%d"); its graph starts at `startMilliseconds` (at the
    // movie's start when that lies at or past its end) and runs, pauses (showing the picture at
    // its position) or stops as `runState` says (kGraphRunning and so on). kOk or kFail.
    HResult AddFileInput(const std::string& path, std::string& key, int volume, int runState = kGraphRunning,
                         int64_t startMilliseconds = 0);
    HResult DeleteFileInput(const std::string& key);
    bool AdjustCameraInputResolution(const std::string& name, int width, int height);
    HResult ShowCameraProperties(const std::string& name, WindowHandle parent);

    // Per graph key. Times in milliseconds, volumes in hundredths of a decibel.
    bool SetInputState(const std::string& key, int state);
    bool IsInputEnded(const std::string& key);    // any thread
    int ResetInputEnded(const std::string& key);  // 1 when the key was in the ended set
    bool IsInputFailed(const std::string& key);   // any thread
    int64_t GetInputDuration(const std::string& key);
    // The graph's position; a movie without a graph (the pool inactive), the position its graph
    // will be built at; 0 for other keys.
    int64_t GetInputPosition(const std::string& key);
    int SetInputPosition(const std::string& key, int64_t milliseconds);
    int GetInputVolume(const std::string& key, int& volume);
    int SetInputVolume(const std::string& key, int volume);

    bool IsActive();  // any thread
    int SetActive(bool active);
    // false suspends the pump (waiting for a running tick to end), true resumes it; nests.
    void SuspendResume(bool resume);
    // The output frame (while paused, the frozen picture the channel holds), holding the
    // output lock, or null (and no lock) before the first tick and while the output is not
    // watched. Every non-null result is followed by one
    // UnlockOutputFrame on the same thread.
    Frame* LockOutputFrame();
    void UnlockOutputFrame();
    // Whether anyone looks at the output frame (the preview does while it is shown; watched
    // until told otherwise). While nobody does, a quick composition is made straight in the
    // channel's slot instead of in the output and then copied there. Any thread.
    void WatchOutput(bool watched);

    // Drains every graph's events: end of stream and user abort mark the key ended, an error
    // marks it failed, a lost camera sends WM_SOURCES_CHANGED (1) to the main window.
    void OnGraphNotify();
    void LogCameraInputs();

private:
    struct CameraInput {
        int references = 0;
        std::shared_ptr<const IVideoDeviceMoniker> moniker;
        int runState = 2;
        int width = 0;
        int height = 0;
    };
    struct FileInput {
        std::string path;
        int volume = -10000;
        int64_t position = 0;  // 100-ns units, as the graph has it
        int runState = 2;
    };
    struct Pool {
        bool active = false;
        std::map<std::string, CameraInput> cameras;
        std::map<std::string, FileInput> files;
        std::set<std::string> ended;
        std::set<std::string> failed;
        std::map<std::string, std::unique_ptr<CGraphMgr>> graphs;
        int fileCounter = 0;
    };
    using PoolLock = Guarded<Pool, std::recursive_mutex>;
    struct Output {
        Frame frame;
        // The last composition was made in the channel's slot, not in `frame`.
        bool inSlot = false;
        // The size of the last composition when it was made in `frame` and copied into the
        // slot, or made in the slot; 0 x 0 when the slot does not hold it (a dropped or paused
        // frame).
        OutputSize copied;
        // While the output is paused: the picture the channel holds, which the preview shows
        // too; at a new output size, the first composition made there (the compositor keeps
        // its sources' pictures while paused and draws its looks at the new size), so a client
        // that connects meanwhile gets the paused picture composed at its size. Empty while
        // not paused.
        Frame held;
        bool heldInSlot = false;  // the slot holds `held` at its size
    };
    using OutputLock = Guarded<Output, std::recursive_mutex>;
    struct PumpControl {
        int suspendCount = 1;
        std::jthread thread;
    };
    struct Links {
        IFrameComposer* composer = nullptr;
        CFileMapping* channel = nullptr;
        WindowHandle notifyWindow = 0;
        WindowHandle mainWindow = 0;
    };

    // Builds a graph for a camera (moniker) or a movie (path), in the given run state and,
    // for a movie, at the given position. Null on failure.
    std::unique_ptr<CGraphMgr> CreateInputGraph(const std::string& key, const CameraInput* camera,
                                                const FileInput* file);
    // Takes the key's graph out of the pool with the pump suspended for that alone; null when
    // there was none.
    std::unique_ptr<CGraphMgr> TakeGraph(const std::string& key);
    // Takes the key's graph out and destroys it. Whether there was one.
    bool DestroyGraph(const std::string& key);
    // Replaces a camera's graph by one at its stored size, the pump suspended only while the
    // old one leaves the pool; false (and the key failed) when the build fails.
    bool RebuildCamera(const std::string& name);
    void BuildAllInputs();
    void StoreAndDestroyAllGraphs();

    void PumpLoop(std::stop_token stop);
    void Tick();
    void LockGrabbers(InputFrames& frames, std::vector<IMySampleGrabber*>& locked);
    bool ComposeInChannel(IFrameComposer& composer, Output& output, const InputFrames& frames);
    void TakeBackFromChannel(Output& output);
    // A paused tick: keeps the channel's picture, at the output's size, in the slot.
    void HoldPausedPicture(Output& output);
    // Slot 0's picture; false when it holds none this pump can read.
    bool ReadChannel(Frame& picture);

    Links links_;
    PoolLock pool_;
    OutputLock output_;
    std::atomic<bool> outputWatched_{true};
    std::optional<OutputLock::Access> lentOutput_;  // touched only by the thread holding the lock
    Guarded<PumpControl> pump_;
    std::mutex sleepMutex_;
    std::condition_variable_any wake_;
};
