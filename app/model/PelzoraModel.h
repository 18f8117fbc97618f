#pragma once
// The application object of the main program. It owns the settings profile, the video
// processor, the shared-memory channel to the virtual camera, the graph pool with the frame
// pump, the update checker, the camera list and a hidden helper window. The helper window
// carries the 40 ms display timer (preview, then the playlists' clocks) and receives device
// arrival and removal, graph events and the channel's client counts. The model decides when
// the pipeline runs (only while someone watches: the main window is visible or a client is
// connected), which frame size the clients get, which cameras the user may choose, and under
// which name the virtual camera is listed.
//
// Threads: everything on the GUI thread, except GetPosterFrame (any thread, touches no model
// state) and the getters the processor's and the pool's threads read (GetMainWindow,
// GetVideoProcessor, GetProfile, GetFileMapping), whose values are set before those threads
// start and stay until Destroy.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/HeapGiveBack.h"
#include "app/IPelzoraModel.h"
#include "app/UpdateChecker.h"
#include "app/Version.h"
#include "app/XmlProfile.h"
#include "app/model/CameraList.h"
#include "pipeline/FileMapping.h"
#include "pipeline/GraphPoolInputs.h"
#include "pipeline/IPlaylistHost.h"
#include "pipeline/IVideoProcessorHost.h"
#include "pipeline/OutputSizeRule.h"
#include "pipeline/PelzoraGraphMgr.h"
#include "pipeline/VideoProcessor.h"

class CDeviceNotifier;
class CModelHelperWindow;
class CPlayList;
class CPlayListItem;

class CPelzoraModel final : public IPelzoraModel, public IVideoProcessorHost, public IPlaylistHost {
public:
    static constexpr const char* kSection = "model";
    // The main window's title: while it is visible its preview counts as one more viewer.
    static constexpr const char* kOptionsClientName = "Pelzora Options";
    static constexpr std::chrono::milliseconds kDisplayPeriod{40};
    // How long the first frame of a movie may take to arrive for its poster frame.
    static constexpr std::chrono::milliseconds kPosterFrameTimeout{20000};
    // How long the rename program (with the user's password prompt) may take.
    static constexpr std::chrono::milliseconds kRenameTimeout{120000};

    // Builds the members; creates no window, thread or file.
    CPelzoraModel();
    // Runs Destroy when Init ran and Destroy did not.
    ~CPelzoraModel() override;

    // ---- Life and settings ----
    // In order: settings folder, profile, catalogue, helper window, device notices, cameras,
    // channel, processor, settings, update checker. kOk, or kFail with a log line at the
    // first failure (nothing before it is undone: Destroy does that). After a failure the
    // profile is left as it was read: nothing is written back to it.
    HResult Init(IPreviewWindow* preview, WindowHandle mainWindow) override;
    // What stopped the last Init, with the system's reason where it gave one.
    std::string GetInitFailure() const override;
    std::vector<std::string> GetUnreadPlayLists() override;
    // Timer, processor, graph pool, camera list, channel, device notices, helper window, and
    // the update checker's threads. kOk.
    HResult Destroy() override;
    HResult LoadPersistentSettings();
    // kFail, writing nothing, unless Init brought the model up whole: a half-started model
    // holds defaults where the profile had the user's settings. Otherwise kOk, also when
    // files could not be written: those are in GetFailedSaves.
    HResult SavePersistentSettings() override;
    std::vector<FailedSave> GetFailedSaves() const override { return failedSaves_.List(); }
    // A preview that holds the mouse gives it back as it leaves.
    void SetPreviewWindow(IPreviewWindow* preview) override;
    std::string GetSettingsFolder() const override;
    std::string GetSettingsFolder() override { return std::as_const(*this).GetSettingsFolder(); }

    // The installed version; needs no model (the log's header asks before there is one).
    static std::string GetPelzoraVersion() { return ::GetPelzoraVersion(); }

    // ---- Accessors ----
    CVideoProcessor* GetVideoProcessor() override { return &processor_; }
    CPelzoraGraphMgr* GetPelzoraGraphMgr() { return &graphMgr_; }
    CFileMapping* GetFileMapping() override { return &fileMapping_; }
    CXmlProfile* GetProfile() override { return &profile_; }
    CUpdateChecker* GetUpdateChecker() override { return &updateChecker_; }
    WindowHandle GetMainWindow() override { return mainWindow_; }
    WindowHandle GetHelperWindow() const;
    int GetClientCount() const override { return clientCount_; }
    int GetPnPMode() const override { return pipMode_; }
    int IsRecordingEnabled() const override { return 0; }
    // Recording of the output is not part of this program: the call only leaves its trace.
    HResult EnableRecording(int enable, const std::string& fileName) override;

    // ---- Cameras ----
    // Refills the list from the system's capture devices, without the program's own virtual
    // camera (its default name and the user's name for it, in any letter case).
    HResult UpdateCamerasList() override;
    HResult GetCameraName(int index, std::string& name) const override { return cameras_.GetCameraName(index, name); }
    HResult FindCamera(const std::string& name, int& index) const { return cameras_.FindCamera(name, index); }
    HResult ShowCameraProperties(const std::string& cameraName, WindowHandle parent) override;

    // ---- Pipeline control ----
    // 1 when the pipeline is already in that state; else starts (timer and pool) or stops
    // it and returns 0.
    int Active(bool active);
    bool IsActive();
    HResult NotifyWindowVisible(bool visible) override;
    // 0: one layer (layer 0 becomes active, layer 1 goes); 1: a second layer in the lower-left
    // quarter of the output, active, with its colour effect. The mode is stored either way.
    void SetPnPMode(int mode) override;
    // A playlist's active item changed: the old item's camera or movie input leaves the graph
    // pool and the new one's comes in (a camera at the size of `layer`, or at its own size
    // without one; a movie at its playlist's volume, handing the movie its graph key). kFail
    // without the helper window, for a camera not in the list or an input that cannot be
    // added; the old input is gone by then.
    HResult UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem, CVideoLayer* layer);
    // The first video frame of a movie as a new bottom-up BGR frame, scaled by the graph to
    // `width` in its shape when that is above 0; null when the file gives none within
    // kPosterFrameTimeout. Any thread.
    std::unique_ptr<Frame> GetPosterFrame(const std::string& path, int width = 0);

    // ---- Output size and the virtual camera ----
    CFileMapping::FrameSize GetForcedFrameSize() { return fileMapping_.GetForcedFrameSize(); }
    void GetForcedFrameSize(int& width, int& height) override;
    // 0 x 0 gives the size the clients' rule gives; any other usable size is taken as it is.
    // A size no client could receive (not positive, or beyond a channel slot) counts as 0 x 0.
    void SetForcedFrameSize(int width, int height) override;
    // `tableChange` and `clientCount`, when given, receive the client table's state the size
    // was chosen for and how many clients it holds.
    OutputSize GetAppropriateFrameSizeOnClientConnection(uint32_t* tableChange = nullptr, int* clientCount = nullptr);
    HResult GetCustomVideoSrc(std::string& name, int& enabled) const override;
    // Runs the rename program when the name (while enabled) or the flag changed, and stores
    // the new name, a new class id and the flag only when it exits with 0. kFail when it
    // cannot be started, fails or runs past kRenameTimeout (it is then killed).
    HResult ChooseVideoSrcName(WindowHandle parent, const std::string& newName, int newEnabled) override;

    // ---- The helper window's messages ----
    LResult OnNotificationMessage(Message& message);

    // ---- The preview ----
    void DrawPreviewOverlay(FrameView& preview) override;
    void OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) override;
    void RemoveOutputEffectOfCategory(const std::string& category) override;

    // ---- IVideoProcessorHost ----
    std::string GetDataFolder() override;
    std::string GetCameraName(int index) override;
    void SuspendFramePump(bool resume) override { graphMgr_.SuspendResume(resume); }
    void AdjustCameraInputResolution(const std::string& name, int width, int height) override;
    void DestroyGraphPool() override { graphMgr_.Destroy(); }
    // The preview takes the mouse until the release (the processor and the effects capture
    // only for the preview, whose handle their mouse messages carry).
    void CaptureMouse(WindowHandle window) override;
    void ReleaseMouseCapture() override;
    std::unique_ptr<ILayerPlaylist> CreatePlayList(CVideoLayer& layer, int sourceType, const std::string& name) override;

    // ---- IPlaylistHost: what every layer's playlists ask of the model ----
    // The same, for the layer that owns the new item's playlist (else the old item's).
    int UpdateGraphTopologyOnSourceChange(CPlayListItem* oldItem, CPlayListItem* newItem) override;
    bool GetPosterFrame(const std::string& path, Frame& frame) override;
    bool GetPosterThumbnail(const std::string& path, int width, Frame& frame) override;
    // The layers answer these themselves.
    int GetLayerIndex() override { return -1; }
    CDesktopGrabber* GetDesktopGrabber() override { return nullptr; }
    IPlaylistInputs* GetInputs() override { return &playlistInputs_; }

    // ---- Seams for tests ----
    // The channel's name (before Init): tests run beside each other and beside the program.
    void SetFileMappingName(const std::string& name) { fileMappingName_ = name; }
    // The program and leading arguments the five rename arguments are appended to. Empty
    // restores the default: pelzora-vcam-rename from the program's folder, through pkexec
    // unless the program runs as root. Any thread, before the call that uses it.
    static void SetVideoSrcRenameCommand(std::vector<std::string> command);

private:
    HResult StartUp();
    // Notes what stopped the start (also in the log); kFail.
    HResult InitFailed(const std::string& why);
    HResult CreateHelperWindow();
    void DestroyHelperWindow();
    void OnDisplayTimer();
    // The layer one of whose playlists is `playList`; null when none.
    CVideoLayer* FindLayerOf(const CPlayList& playList);
    void OnDeviceChange(const Message& message);
    void OnClientCountChanged();
    void LogClientConnection(const OutputSize& size);
    std::vector<std::string> RenameCommand() const;

    // Members in the order the model is built; destroyed in reverse.
    CUpdateChecker updateChecker_;
    CXmlProfile profile_;
    SaveFailures failedSaves_;
    CVideoProcessor processor_;
    CFileMapping fileMapping_;
    CPelzoraGraphMgr graphMgr_;
    CCameraList cameras_;
    GraphPoolInputs playlistInputs_{graphMgr_};
    IPreviewWindow* preview_ = nullptr;
    WindowHandle mainWindow_ = 0;
    int visible_ = 0;
    int clientCount_ = 0;
    int pipMode_ = 0;
    std::string customName_;
    std::string customClassId_;
    int customEnabled_ = 0;

    std::unique_ptr<CModelHelperWindow> helperWindow_;
    std::unique_ptr<CDeviceNotifier> deviceNotifier_;
    // Gives the heaps' free pages back once a client's coming or going let its old size's
    // pictures go (HeapPages), on a thread of its own.
    HeapGiveBack heapGiveBack_;
    WindowHandle mouseCapture_ = 0;
    bool needsDestroy_ = false;  // from Init until Destroy
    bool settingsLoaded_ = false;  // Init ran to its end
    std::string initFailure_;      // what stopped Init; empty when nothing did
    std::string fileMappingName_ = kFileMappingName;
};

// The handle of the model's helper window: 0 before it is created and after Destroy.
extern WindowHandle g_hHelperWnd;
