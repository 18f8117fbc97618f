#pragma once
// A model for the main window's tests: records what the windows call, in order, and keeps
// a real settings profile in a temporary folder.
#include <memory>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/IPelzoraModel.h"
#include "app/XmlProfile.h"
#include "tests/common/TestSupport.h"

class FakeModel : public IPelzoraModel {
public:
    struct MouseCall {
        WindowHandle window;
        MessageId message;
        int x, y;
        WParam keys;
    };

    HResult initResult = kOk;
    std::string initFailure;  // what GetInitFailure tells after a failed Init
    int clientCount = 0;
    std::vector<std::string> calls;
    std::vector<MouseCall> mouse;
    IPreviewWindow* preview = nullptr;
    WindowHandle mainWindow = 0;
    std::unique_ptr<CXmlProfile> profile;
    testsupport::TempFolder folder;

    // Seeds the profile before the window reads it.
    void OpenProfile() {
        if (profile) return;
        profile = std::make_unique<CXmlProfile>();
        profile->Open(folder.file("Profile.xml"), 1);
    }

    HResult Init(IPreviewWindow* previewWindow, WindowHandle window) override {
        calls.push_back("Init");
        preview = previewWindow;
        mainWindow = window;
        OpenProfile();
        return initResult;
    }
    std::string GetInitFailure() const override { return initResult == kOk ? std::string() : initFailure; }
    HResult Destroy() override { return Record("Destroy"); }
    HResult SavePersistentSettings() override {
        if (profile) profile->Save();
        return Record("SavePersistentSettings");
    }
    void SetPreviewWindow(IPreviewWindow* previewWindow) override {
        preview = previewWindow;
        Record(previewWindow ? "SetPreviewWindow" : "SetPreviewWindow(null)");
    }
    HResult NotifyWindowVisible(bool visible) override {
        return Record(visible ? "NotifyWindowVisible(1)" : "NotifyWindowVisible(0)");
    }
    HResult UpdateCamerasList() override { return Record("UpdateCamerasList"); }
    int GetClientCount() const override { return clientCount; }
    CXmlProfile* GetProfile() override { return profile.get(); }
    std::string GetSettingsFolder() const override { return folder.path(); }
    void RemoveOutputEffectOfCategory(const std::string& category) override {
        Record("RemoveOutputEffectOfCategory(" + category + ")");
    }
    // Marks the preview's copy with a green square in its bottom-left corner (rows are
    // bottom-up), so tests can tell the overlay from the frame.
    void DrawPreviewOverlay(FrameView& image) override {
        for (int y = 0; y < 4 && y < image.height(); ++y)
            for (int x = 0; x < 4 && x < image.width(); ++x) {
                uint8_t* p = image.pixel(x, y);
                p[0] = 0, p[1] = 255, p[2] = 0;
            }
    }
    void OnPreviewMouseMessage(WindowHandle window, MessageId message, int x, int y, WParam keys) override {
        mouse.push_back({window, message, x, y, keys});
    }
    // No pipeline behind this model.
    CVideoProcessor* GetVideoProcessor() override { return nullptr; }
    CUpdateChecker* GetUpdateChecker() override { return nullptr; }
    WindowHandle GetMainWindow() override { return mainWindow; }
    HResult GetCameraName(int, std::string&) const override { return kInvalidArg; }
    HResult ShowCameraProperties(const std::string&, WindowHandle) override { return kFail; }
    HResult GetCustomVideoSrc(std::string& name, int& enabled) const override {
        name.clear();
        enabled = 0;
        return kOk;
    }
    HResult ChooseVideoSrcName(WindowHandle, const std::string&, int) override { return kFail; }
    int GetPnPMode() const override { return 0; }
    void SetPnPMode(int) override {}
    void GetForcedFrameSize(int& width, int& height) override { width = height = 0; }
    void SetForcedFrameSize(int, int) override {}
    int IsRecordingEnabled() const override { return 0; }
    HResult EnableRecording(int, const std::string&) override { return kOk; }

private:
    HResult Record(const std::string& call) {
        calls.push_back(call);
        return kOk;
    }
};
