#pragma once
// One media graph (a GStreamer pipeline) and the ways the program builds it: the
// frame-grabbing graph behind every live source (camera or movie into a sample grabber), the
// preview graph the add-effect dialog paints, and, in CAviCoder, the re-encoding graph.
// Positions and durations are in 100-ns units and volumes in hundredths of a decibel at this
// class's boundary; GStreamer's nanoseconds and linear gains stay inside.
//
// Threads: no lock of its own; one thread at a time uses an object (the graph pool serialises
// its graphs). Graph events are queued on GStreamer's threads and read with GetEvent.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Result.h"
#include "pipeline/VideoInputDevice.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

class IMySampleGrabber;

// Graph event codes.
constexpr long EC_COMPLETE = 1;      // the end of the stream was reached
constexpr long EC_USERABORT = 2;
constexpr long EC_ERRORABORT = 3;    // the graph stopped on an error
constexpr long EC_DEVICE_LOST = 31;  // param1 0: the capture device went away

struct GraphEvent {
    long code = 0;
    intptr_t param1 = 0;
    intptr_t param2 = 0;
};

// Graph states of SetFilterGraphState / GetFilterGraphState.
constexpr int kGraphStopped = 0;
constexpr int kGraphPaused = 1;
constexpr int kGraphRunning = 2;

class CGraphMgr {
public:
    CGraphMgr();
    virtual ~CGraphMgr();
    CGraphMgr(const CGraphMgr&) = delete;
    CGraphMgr& operator=(const CGraphMgr&) = delete;

    // Fills the list with every video capture device; the second and later devices of one
    // friendly name are named "%s #%d". kOk, also for an empty list. Any thread.
    static HResult EnumerateVideoInputDevices(std::vector<VideoInputDevice>& list);
    // Puts a device source in place of the system's (null restores it). Tests only.
    static void SetVideoDeviceSource(std::shared_ptr<IVideoDeviceSource> source);

    // Shows a camera's controls; set by the window that owns the dialog. Returns whether shown.
    using CameraPropertiesPresenter =
        std::function<bool(WindowHandle owner, const std::string& caption, const std::string& devicePath)>;
    static void SetCameraPropertiesPresenter(CameraPropertiesPresenter presenter);

    // How many graphs this process has built that GStreamer has not released yet: a graph
    // counts until its last element is gone, not only until its owner lets it go. Any thread.
    static int CountLiveGraphs();

    HResult InitInternalInterfaces();
    // Camera (device) or movie (path) into the sample grabber; built, not running. A movie's
    // sound plays at `volume`. Graph events are posted to `notifyWindow` as WM_GRAPHNOTIFY.
    // width/height 0: the camera's own size, the movie's size as decoded. A movie given a
    // width is scaled to it in the graph, in its own shape when the height is 0.
    HResult CreateFrameGrabbingGraph(const VideoInputDevice* device, const std::string& path, int volume,
                                     WindowHandle notifyWindow, int width, int height);
    // A preview graph: the camera or the movie into a frame the window paints
    // (GetIVideoWindow). videoOnly leaves the movie's sound out. kOk and nothing built when
    // neither device nor path is given.
    HResult CreateCaptureGraph(const VideoInputDevice* device, const std::string& path, bool videoOnly,
                               int width, int height);
    // Chooses the device's format nearest to the size (squared distance, first listed wins).
    HResult AdjustCameraResolution(int width, int height);
    // The size the grabber receives (or, before the first frame, the size chosen for the
    // camera). kFail and 0x0 without a grabber.
    HResult GetCameraResolution(int& width, int& height) const;

    // 0 stop, 1 pause, 2 run; waits a bounded time for the change. 1 without a graph.
    HResult SetFilterGraphState(int state);
    int GetFilterGraphState() const;
    virtual HResult Destroy();

    IMySampleGrabber* GetSampleGrabber() const;
    // The frame a preview window paints; null without a preview graph.
    IMySampleGrabber* GetIVideoWindow() const;
    // The next pending graph event, without waiting; false when none is waiting.
    bool GetEvent(GraphEvent& event);

    int GetVolume() const;
    int SetVolume(int volume);
    // The linear gain and mute the sound element applies; false without sound.
    bool GetAudioGain(double& gain, bool& muted) const;
    int64_t GetDuration() const;
    int64_t GetCurrentPosition() const;
    int SetCurrentPosition(int64_t position);

    int ShowCameraProperties(WindowHandle owner);
    std::string GetCameraDevicePath() const;
    void DumpGraphToLog() const;

protected:
    // The re-encoding graph of CAviCoder: the movie's video as MJPEG into an AVI file.
    HResult CreateTranscodingGraph(const std::string& sourcePath, const std::string& targetPath);

    struct Impl;
    std::unique_ptr<Impl> impl_;

private:
    bool BuildCameraChain(int width, int height);
};

namespace graphmgr::testing {
// Called on the streaming thread as a movie's audio branch is added, once its volume element
// is there and the level for it is read, before that level is applied; an empty function
// calls nothing. Set it while no graph runs.
void OnAudioBranchAdded(std::function<void()> added);
}  // namespace graphmgr::testing
