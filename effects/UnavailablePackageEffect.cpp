#include "effects/UnavailablePackageEffect.h"

#include "app/LogFile.h"

int CUnavailablePackageEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CUnavailablePackageEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CUnavailablePackageEffect::Start() {
    g_LogFile.PrintLevel(0, "Effect %s (%s) is not available in this version.\n", GetName().c_str(),
                         GetPackagePath().c_str());
    return 0;
}

int CUnavailablePackageEffect::Stop() { return 1; }

int CUnavailablePackageEffect::ProcessFrame(const FrameView&) { return 1; }
