#include "pipeline/BaseVideoEffect.h"

#include <utility>

// Only the sub-category's inline accessor is used: the pipeline does not link the catalogue.
#include "effects/EffectSubCategory.h"

CBaseVideoEffect::CBaseVideoEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                   std::string creator, int64_t creationTime, int storageKind, int hidden,
                                   int zOrder)
    : subCategory_(subCategory),
      storageKind_(storageKind),
      group_(std::move(group)),
      name_(std::move(name)),
      zOrder_(zOrder),
      hidden_(hidden),
      creator_(std::move(creator)),
      creationTime_(creationTime) {}

CBaseVideoEffect::~CBaseVideoEffect() = default;

std::string CBaseVideoEffect::GetName() const { return name_; }

int CBaseVideoEffect::SetName(const std::string& name) {
    name_ = name;
    return 1;
}

int CBaseVideoEffect::GetStorageKind() const { return storageKind_; }

std::string CBaseVideoEffect::GetGroup() const { return group_; }

std::string CBaseVideoEffect::GetCreator() const { return creator_; }

int64_t CBaseVideoEffect::GetCreationTime() const { return creationTime_; }

int CBaseVideoEffect::HasThumbnail() { return 0; }

int CBaseVideoEffect::DrawThumbnail(int, int, QPainter*, EffectRect, int*) { return 0; }

void CBaseVideoEffect::GetFrameSize(int* width, int* height) const {
    if (width) *width = frameWidth_.load(std::memory_order_relaxed);
    if (height) *height = frameHeight_.load(std::memory_order_relaxed);
}

int CBaseVideoEffect::SetFrameSize(int, int, int newWidth, int newHeight) {
    frameWidth_.store(newWidth, std::memory_order_relaxed);
    frameHeight_.store(newHeight, std::memory_order_relaxed);
    return 1;
}

int CBaseVideoEffect::OnMouseMessage(MessageId, const FramePoint*, uintptr_t) { return kMouseDone; }

CEffectCategory* CBaseVideoEffect::GetCategory() const {
    return subCategory_ ? subCategory_->GetCategory() : nullptr;
}
