#pragma once
// What the video processor and its layers need of the application model: folders and the
// settings profile, the cameras, the main window, the graph pool's frame pump, the channel,
// the preview's mouse capture, and the playlists each layer owns. The model implements it;
// the processor keeps a reference and does not own it.
#include <memory>
#include <string>

#include "platform/ui/MessageTarget.h"

class CFileMapping;
class CVideoLayer;
class CXmlProfile;
class ILayerPlaylist;

class IVideoProcessorHost {
public:
    // ---- GUI thread ----
    // Where each layer keeps its folder (no trailing '/').
    virtual std::string GetSettingsFolder() = 0;
    // The read-only data folder with a trailing '/'.
    virtual std::string GetDataFolder() = 0;
    // The application profile; null when there is none.
    virtual CXmlProfile* GetProfile() = 0;
    // The camera at the index of the model's list; empty when there is none.
    virtual std::string GetCameraName(int index) = 0;
    virtual WindowHandle GetMainWindow() = 0;
    // The channel; null when there is none.
    virtual CFileMapping* GetFileMapping() = 0;
    // false suspends the frame pump (waiting for a running composition), true resumes; nests.
    virtual void SuspendFramePump(bool resume) = 0;
    virtual void AdjustCameraInputResolution(const std::string& name, int width, int height) = 0;
    // Stops the pump for good and destroys every graph.
    virtual void DestroyGraphPool() = 0;
    virtual void CaptureMouse(WindowHandle window) = 0;
    virtual void ReleaseMouseCapture() = 0;
    // A layer's playlist of one source type (0 .. 6) with its name; null leaves that type
    // without a playlist.
    virtual std::unique_ptr<ILayerPlaylist> CreatePlayList(CVideoLayer& layer, int sourceType,
                                                           const std::string& name) = 0;

protected:
    ~IVideoProcessorHost() = default;
};
