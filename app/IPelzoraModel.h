#pragma once
// What the main window and the start-up need of the application model, so that both can be
// built and tested before (and apart from) the model itself.
//
// Every operation: the GUI thread, as the model's own are.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Result.h"
#include "app/SaveFailures.h"
#include "platform/ui/MessageTarget.h"

class CUpdateChecker;
class CVideoProcessor;
class CXmlProfile;
class FrameView;

// The window the model's display timer hands each composed output frame to.
class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    // The frame is only borrowed for the call; null leaves the picture as it is.
    virtual void ShowFrame(const FrameView* frame) = 0;
    // While captured, every mouse event goes to the preview, also outside it (a layer or a
    // drawing dragged past its edge); false gives the mouse back.
    virtual void SetMouseCapture(bool captured) = 0;
    // Whether the preview can be seen at all; a hidden one is handed no frames.
    virtual bool IsShown() const { return true; }
};

class IPelzoraModel {
public:
    virtual ~IPelzoraModel() = default;

    // 0 when the model is up; anything else makes the main window report "Initialization
    // error". The preview and the main window stay valid until SetPreviewWindow(nullptr)
    // and Destroy.
    virtual HResult Init(IPreviewWindow* preview, WindowHandle mainWindow) = 0;
    // After a failed Init: what failed, for the person who started the program (which part,
    // the system's reason where it gave one); empty when Init did not fail or cannot say.
    virtual std::string GetInitFailure() const { return {}; }
    // After Init: the stored playlist files it could not read (kept as they were), for the
    // person who started the program.
    virtual std::vector<std::string> GetUnreadPlayLists() { return {}; }
    // Stops every thread the model started; called once, after the message loop ended.
    virtual HResult Destroy() = 0;
    // The end's save of every settings file; the playlists' thumbnail threads stop first.
    virtual HResult SavePersistentSettings() = 0;
    // The files the last SavePersistentSettings could not write, with the reasons.
    virtual std::vector<FailedSave> GetFailedSaves() const { return {}; }
    virtual void SetPreviewWindow(IPreviewWindow* preview) = 0;
    virtual HResult NotifyWindowVisible(bool visible) = 0;
    virtual HResult UpdateCamerasList() = 0;
    virtual int GetClientCount() const = 0;
    // The profile the main window keeps its own section in; null before Init.
    virtual CXmlProfile* GetProfile() = 0;
    // <roaming application data>/Pelzora/Settings
    virtual std::string GetSettingsFolder() const = 0;
    // Takes the first effect of that category out of the output's effect stack (a
    // background replacement is never saved).
    virtual void RemoveOutputEffectOfCategory(const std::string& category) = 0;

    // The preview's calls into the video processor: its overlay on the preview's own copy
    // of the output, and the mouse in the preview's client coordinates.
    virtual void DrawPreviewOverlay(FrameView& preview) = 0;
    virtual void OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) = 0;

    // ---- What the panes and dialogs use ----
    // The compositor: the effect catalogue, the layers and the output's own effect stack.
    // Null where there is no pipeline (a model without one, before Init).
    virtual CVideoProcessor* GetVideoProcessor() = 0;
    virtual CUpdateChecker* GetUpdateChecker() = 0;
    // The handle given to Init.
    virtual WindowHandle GetMainWindow() = 0;
    // The camera at that index of the list, the program's own virtual camera left out;
    // kInvalidArg past the end, so callers count up from 0 until it fails.
    virtual HResult GetCameraName(int index, std::string& name) const = 0;
    // The running camera input's settings dialog, owned by `parent`; kFail when no running
    // input has that name.
    virtual HResult ShowCameraProperties(const std::string& cameraName, WindowHandle parent) = 0;
    // The user's name for the virtual camera and whether it is in use.
    virtual HResult GetCustomVideoSrc(std::string& name, int& enabled) const = 0;
    // Renames the virtual camera; kFail when the rename program fails (the old name stays).
    virtual HResult ChooseVideoSrcName(WindowHandle parent, const std::string& newName, int newEnabled) = 0;
    // Picture in picture: 0 one layer, 1 a second layer in the lower-left quarter.
    virtual int GetPnPMode() const = 0;
    virtual void SetPnPMode(int mode) = 0;
    // The output size forced by the user, 0 x 0 when the clients decide it.
    virtual void GetForcedFrameSize(int& width, int& height) = 0;
    virtual void SetForcedFrameSize(int width, int height) = 0;
    // Recording of the output is not part of this program: 0, and the call does nothing.
    virtual int IsRecordingEnabled() const = 0;
    virtual HResult EnableRecording(int enable, const std::string& fileName) = 0;
};

// The program's one model; constructs only (no window, thread or file). The environment
// variable PELZORA_CHANNEL, when set, names its frame channel in place of the default;
// PELZORA_TEST_CAMERAS, when set, puts a list of test-pattern cameras in place of the
// system's capture devices ("Test Cam=smpte;Cam B=ball;Dead=fail").
std::unique_ptr<IPelzoraModel> CreatePelzoraModel();
