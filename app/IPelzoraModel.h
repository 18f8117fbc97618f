#pragma once
// What the main window and the start-up need of the application model, so that both can be
// built and tested before (and apart from) the model itself.
//
// Every operation: the GUI thread, as the model's own are.
#include <cstdint>
#include <memory>
#include <string>

#include "app/Result.h"
#include "platform/ui/MessageTarget.h"

class CUpdateChecker;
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
    // Stops every thread the model started; called once, after the message loop ended.
    virtual HResult Destroy() = 0;
    virtual HResult SavePersistentSettings() = 0;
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

    // The update checker whose answers the new-version box shows.
    virtual CUpdateChecker* GetUpdateChecker() = 0;
    // The user's name for the virtual camera and whether it is in use.
    virtual HResult GetCustomVideoSrc(std::string& name, int& enabled) const = 0;
    // Renames the virtual camera (running the rename program when the name in use or the
    // flag changes); kFail when that program fails, the old name then stays. Waits for it.
    virtual HResult ChooseVideoSrcName(WindowHandle parent, const std::string& newName, int newEnabled) = 0;

    // The preview's calls into the video processor: its overlay on the preview's own copy
    // of the output, and the mouse in the preview's client coordinates.
    virtual void DrawPreviewOverlay(FrameView& preview) = 0;
    virtual void OnPreviewMouseMessage(WindowHandle preview, MessageId message, int x, int y, WParam keys) = 0;
};

// The program's one model; constructs only (no window, thread or file). The environment
// variable PELZORA_CHANNEL, when set, names its frame channel in place of the default.
std::unique_ptr<IPelzoraModel> CreatePelzoraModel();
