#pragma once
// The catalogue entry of the program's logo: it changes no frame (the preview draws the logo
// and the output carries the logo flag), but gives the logo a place among the selectable
// effects, above all others (z-order 3). It can be selected only when the logo picture
// "effect_data/logo/logo.png" of the data folder could be read.
//
// Threads: constructed on the GUI thread; SetFrameSize on the GUI thread, ProcessFrame on the
// frame pump. The logo picture is read once by the constructor and only read afterwards.
#include <string>
#include <vector>

#include "effects/EffectData.h"
#include "pipeline/BaseVideoEffect.h"

class CLogoEffect : public CBaseVideoEffect {
public:
    CLogoEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
    ~CLogoEffect() override;

    // Whether the logo picture was read.
    bool HasLogo() const { return !logo_.empty(); }

    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    int Stop() override;
    // The base operation (0 when it fails); 1 for an empty size; 0 without the logo picture.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // Leaves the frame as it is; 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    std::vector<uint8_t> logo_;  // R, G, B, A
};
