#include "effects/BuiltInFilterEffect.h"

#include <utility>

CBuiltInFilterEffect::CBuiltInFilterEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                           std::string creator, int64_t creationTime, std::string thumbnailPath)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      thumbnail_(std::move(thumbnailPath)) {}

CBuiltInFilterEffect::~CBuiltInFilterEffect() = default;

int CBuiltInFilterEffect::HasThumbnail() { return 1; }

int CBuiltInFilterEffect::DrawThumbnail(int still, int, QPainter* painter, EffectRect target, int*) {
    return thumbnail_.Draw(still, painter, target);
}

int CBuiltInFilterEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CBuiltInFilterEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CBuiltInFilterEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    const int result = CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
    if (result && newWidth != 0 && newHeight != 0) {
        Stop();
        Start();
    }
    return result;
}
