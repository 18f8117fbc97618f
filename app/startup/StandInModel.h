#pragma once
// The model the program runs with until the application model is linked in: it keeps the
// settings profile (so the main window's settings are read and saved as they will be) and
// does nothing else. Every operation: the GUI thread.
#include <memory>

#include "app/IPelzoraModel.h"

class CStandInModel : public IPelzoraModel {
public:
    CStandInModel();
    ~CStandInModel() override;

    HResult Init(IPreviewWindow* preview, WindowHandle mainWindow) override;
    HResult Destroy() override { return 0; }
    HResult SavePersistentSettings() override;
    void SetPreviewWindow(IPreviewWindow* preview) override { preview_ = preview; }
    HResult NotifyWindowVisible(bool visible) override;
    HResult UpdateCamerasList() override { return 0; }
    int GetClientCount() const override { return 0; }
    CXmlProfile* GetProfile() override { return profile_.get(); }
    std::string GetSettingsFolder() const override;
    void RemoveOutputEffectOfCategory(const std::string&) override {}
    void DrawPreviewOverlay(FrameView&) override {}
    void OnPreviewMouseMessage(WindowHandle, MessageId, int, int, WParam) override {}

private:
    std::unique_ptr<CXmlProfile> profile_;
    IPreviewWindow* preview_ = nullptr;
};
