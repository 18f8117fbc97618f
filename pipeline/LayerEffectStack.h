#pragma once
// The effect stack of a video layer: runs on the layer's own picture before composition and
// always owns the layer's colour and zoom effects (hidden, z-order 0, each alone in a group
// whose limit is 1, so enabling one that is selected replaces it by itself). Catalogue effects
// may be added too; they run after the built-in ones.
//
// Threads: as CEffectStack; the built-in effects' parameters are set by the panes on the GUI
// thread and read by the frame pump.
#include <mutex>
#include <string>

#include "effects/ColorEffect.h"
#include "effects/ZoomEffect.h"
#include "pipeline/EffectStack.h"

class CLayerEffectStack : public CEffectStack {
public:
    static constexpr const char* kColorEffectName = "Color Effect";
    static constexpr const char* kZoomEffectName = "Zoom Effect";

    // GUI thread. Sets the limit 1 for the zoom effect's group, then the colour effect's, in the
    // host's catalogue, which must exist before the first layer.
    CLayerEffectStack(std::recursive_mutex& ownerLock, IEffectStackHost& host);
    // Destroys the built-in effects without stopping them.
    ~CLayerEffectStack() override;

    CColorEffect* GetColorEffect() { return &colorEffect_; }
    CZoomEffect* GetZoomEffect() { return &zoomEffect_; }
    // GUI thread. Selects (flag != 0) or deselects the built-in effect.
    void EnableColorEffect(int flag);
    void EnableZoomEffect(int flag);

    // GUI thread. The built-in effects' own settings, then the saved selection; afterwards the
    // colour effect is selected and the zoom effect is as the selection left it. 1.
    int LoadPersistentSettings(CXmlProfile* profile, const std::string& section) override;
    // GUI thread, at shut-down. Saves the built-in effects' settings, deselects both (they stay
    // deselected) and saves the rest of the selection. 1.
    int SavePersistentSettings(CXmlProfile* profile, const std::string& section) override;
    // Stores the size and resizes the built-in effects that are selected; the layer's other
    // effects are not resized here.
    void SetFrameSize(int width, int height) override;

private:
    void ResizeIfSelected(CBaseVideoEffect& effect, int oldWidth, int oldHeight, int newWidth, int newHeight);

    CColorEffect colorEffect_;
    CZoomEffect zoomEffect_;
};
