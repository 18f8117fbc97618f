#include "effects/LogoEffect.h"

#include <utility>

#include "platform/image/CxImage.h"

CLogoEffect::CLogoEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, const std::string& dataFolder)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderLogo) {
    CxImage image;
    if (image.Load(dataFolder + "effect_data/logo/logo.png", CxImage::kFormatUnknown) &&
        !image.Encode2RGBA(logo_, false))
        logo_.clear();
}

CLogoEffect::~CLogoEffect() = default;

int CLogoEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CLogoEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CLogoEffect::Start() { return 1; }

int CLogoEffect::Stop() { return 1; }

int CLogoEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    if (!CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight)) return 0;
    if (newWidth == 0 || newHeight == 0) return 1;
    return HasLogo() ? 1 : 0;
}

int CLogoEffect::ProcessFrame(const FrameView&) { return 1; }
