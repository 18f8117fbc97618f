#include "effects/EffectSubCategory.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/LogFile.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "pipeline/IEffectStack.h"

namespace {

CEffectLibrary* LibraryOf(const CEffectCategory* category) { return category ? category->GetLibrary() : nullptr; }

}  // namespace

CEffectSubCategory::CEffectSubCategory(CEffectCategory* category, std::string name, int hiddenInTree, int userEffects,
                                       const std::string& fileMask)
    : name_(std::move(name)),
      category_(category),
      hiddenInTree_(hiddenInTree),
      userEffects_(userEffects),
      fileMask_(userEffects ? fileMask : std::string()) {}

CEffectSubCategory::~CEffectSubCategory() { DestroyEffects(); }

std::vector<std::string> CEffectSubCategory::GetFileExtensions() const {
    return CEffectCategory::SplitFileMask(fileMask_);
}

CBaseVideoEffect* CEffectSubCategory::GetEffect(int index) const {
    if (index < 0 || index >= GetEffectCount()) return nullptr;
    return effects_[size_t(index)].get();
}

int CEffectSubCategory::GetEffectIndex(const CBaseVideoEffect* effect) const {
    for (size_t i = 0; i < effects_.size(); ++i)
        if (effects_[i].get() == effect) return int(i);
    return -1;
}

int CEffectSubCategory::AddEffect(std::unique_ptr<CBaseVideoEffect> effect) {
    // An effect names its own sub-category (the stacks save it by those names): one that
    // belongs elsewhere, or twice here, is refused.
    if (!effect || effect->GetSubCategory() != this || GetEffectIndex(effect.get()) >= 0) return 0;
    CEffectLibrary* library = LibraryOf(category_);
    if (!effect->LoadPersistentSettings(library ? library->GetProfile() : nullptr)) {
        g_LogFile.PrintLevel(0, "Effect %s\\%s refused its settings and is left out.\n", name_.c_str(),
                             effect->GetName().c_str());
        return 0;
    }
    effects_.push_back(std::move(effect));
    return 1;
}

void CEffectSubCategory::DeleteEffect(CBaseVideoEffect* effect, int deleteFile) {
    const int index = GetEffectIndex(effect);
    if (index < 0) return;
    CEffectLibrary* library = LibraryOf(category_);
    IEffectStack* stack = library ? library->GetOutputStack() : nullptr;
    if (stack && stack->GetEffectIndex(effect) >= 0) stack->SelectEffect(effect, 0);
    effect->SavePersistentSettings(library ? library->GetProfile() : nullptr);
    std::unique_ptr<CBaseVideoEffect> owned = std::move(effects_[size_t(index)]);
    effects_.erase(effects_.begin() + index);
    if (deleteFile && owned->GetStorageKind() == kPackageEffect) {
        if (auto* package = dynamic_cast<CBasePZFEffect*>(owned.get())) {
            std::error_code error;
            std::filesystem::remove(package->GetPackagePath(), error);
        }
    }
}

void CEffectSubCategory::DestroyEffects() {
    // In order, first to last, as they were added.
    for (std::unique_ptr<CBaseVideoEffect>& effect : effects_) effect.reset();
    effects_.clear();
}
