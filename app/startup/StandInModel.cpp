#include "app/startup/StandInModel.h"

#include "app/LogFile.h"
#include "app/Utilities.h"
#include "app/XmlProfile.h"

std::unique_ptr<IPelzoraModel> CreatePelzoraModel() { return std::make_unique<CStandInModel>(); }

CStandInModel::CStandInModel() = default;
CStandInModel::~CStandInModel() = default;

std::string CStandInModel::GetSettingsFolder() const { return GetSpecialFolder(false) + "/Pelzora/Settings"; }

HResult CStandInModel::Init(IPreviewWindow* preview, WindowHandle) {
    CTraceScope trace(0, std::string("CPelzoraModel::Init"));
    preview_ = preview;
    const std::string folder = GetSettingsFolder();
    if (!CreateFolderRecursive(folder)) {
        g_LogFile.PrintLevel(0, "Couldn't create settings folder.\n");
        return kFail;
    }
    profile_ = std::make_unique<CXmlProfile>();
    profile_->Open(folder + "/Profile.xml", 1);  // a missing or unreadable file gives an empty profile
    return 0;
}

HResult CStandInModel::SavePersistentSettings() {
    if (profile_) profile_->Save();
    return 0;
}

HResult CStandInModel::NotifyWindowVisible(bool visible) {
    g_LogFile.PrintLevel(1, "Main window %s.\n", visible ? "shown" : "hidden");
    return 0;
}
