#include "pipeline/LayerEffectStack.h"

#include "app/LogFile.h"
#include "effects/EffectLibrary.h"

CLayerEffectStack::CLayerEffectStack(std::recursive_mutex& ownerLock, IEffectStackHost& host)
    : CEffectStack(ownerLock, host),
      colorEffect_(nullptr, kColorEffectName, kColorEffectName, "", 0),
      zoomEffect_(nullptr, kZoomEffectName, kZoomEffectName, "", 0) {
    CEffectLibrary* library = Host().GetEffectLibrary();
    if (!library) {
        g_LogFile.PrintLevel(0, "No effect catalogue: the layer's colour and zoom effects cannot be enabled.\n");
        return;
    }
    library->SetGroupLimit(zoomEffect_.GetGroup(), 1);
    library->SetGroupLimit(colorEffect_.GetGroup(), 1);
}

CLayerEffectStack::~CLayerEffectStack() { CTraceScope trace(2, "CLayerEffectStack::~CLayerEffectStack()"); }

void CLayerEffectStack::EnableColorEffect(int flag) {
    CTraceScope trace(0, "CLayerEffectStack::EnableColorEffect (%d)", flag);
    SelectEffect(&colorEffect_, flag);
}

void CLayerEffectStack::EnableZoomEffect(int flag) {
    CTraceScope trace(0, "CLayerEffectStack::EnableZoomEffect (%d)", flag);
    SelectEffect(&zoomEffect_, flag);
}

int CLayerEffectStack::LoadPersistentSettings(CXmlProfile* profile, const std::string& section) {
    CTraceScope trace(0, "CLayerEffectStack::LoadPersistentSettings (Section=%s)", section.c_str());
    colorEffect_.LoadPersistentSettings(profile);
    zoomEffect_.LoadPersistentSettings(profile);
    CEffectStack::LoadPersistentSettings(profile, section);
    EnableColorEffect(1);
    return 1;
}

int CLayerEffectStack::SavePersistentSettings(CXmlProfile* profile, const std::string& section) {
    CTraceScope trace(0, "CLayerEffectStack::SavePersistentSettings (Section=%s)", section.c_str());
    colorEffect_.SavePersistentSettings(profile);
    zoomEffect_.SavePersistentSettings(profile);
    EnableColorEffect(0);
    EnableZoomEffect(0);
    CEffectStack::SavePersistentSettings(profile, section);
    return 1;
}

void CLayerEffectStack::SetFrameSize(int width, int height) {
    CTraceScope trace(0, "CLayerEffectStack::SetFrameSize (%dx%d)", width, height);
    int oldWidth = 0, oldHeight = 0;
    GetFrameSize(&oldWidth, &oldHeight);
    CEffectStack::SetFrameSize(width, height);
    ResizeIfSelected(colorEffect_, oldWidth, oldHeight, width, height);
    ResizeIfSelected(zoomEffect_, oldWidth, oldHeight, width, height);
}

void CLayerEffectStack::ResizeIfSelected(CBaseVideoEffect& effect, int oldWidth, int oldHeight, int newWidth,
                                         int newHeight) {
    if (GetEffectIndex(&effect) >= 0) effect.SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
}
