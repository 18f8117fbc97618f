#pragma once
// The stand-in for a package whose kind of effect this program does not have: the package is
// listed in its catalogue place with its name, creator and file (so the user sees it and can
// delete it), but the effect refuses to start, so no stack ever runs it.
//
// Threads: GUI thread, like every catalogue effect outside ProcessFrame.
#include "effects/BasePZFEffect.h"

class CUnavailablePackageEffect : public CBasePZFEffect {
public:
    using CBasePZFEffect::CBasePZFEffect;

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Always 0: the effect is not available.
    int Start() override;
    int Stop() override;
    // Leaves the frame as it is.
    int ProcessFrame(const FrameView& frame) override;
};
