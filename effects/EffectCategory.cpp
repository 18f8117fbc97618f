#include "effects/EffectCategory.h"

#include <utility>

#include "app/XmlProfile.h"
#include "effects/EffectSubCategory.h"

namespace {

std::string TrimBlanks(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

bool CEffectCategory::Utf16Less::operator()(const std::string& a, const std::string& b) const {
    return Utf8ToUtf16(a) < Utf8ToUtf16(b);
}

CEffectCategory::CEffectCategory(CEffectLibrary* library, std::string name, int userEffects,
                                 const std::string& fileMask, int userCategories)
    : library_(library),
      name_(std::move(name)),
      userEffects_(userEffects),
      fileMask_(fileMask),
      userCategories_(userCategories) {}

CEffectCategory::~CEffectCategory() { DestroySubCategories(); }

std::vector<std::string> CEffectCategory::SplitFileMask(const std::string& mask) {
    std::vector<std::string> extensions;
    size_t start = mask.find_first_not_of(';');
    while (start != std::string::npos) {
        size_t end = mask.find(';', start);
        std::string part = TrimBlanks(mask.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (part.empty()) break;
        extensions.push_back(std::move(part));
        start = end == std::string::npos ? end : mask.find_first_not_of(';', end);
    }
    return extensions;
}

std::vector<std::string> CEffectCategory::GetFileExtensions() const { return SplitFileMask(fileMask_); }

CEffectSubCategory* CEffectCategory::GetSubCategory(int index) const {
    if (index < 0 || index >= GetSubCategoryCount()) return nullptr;
    auto entry = subCategories_.begin();
    std::advance(entry, index);
    return entry->second.get();
}

CEffectSubCategory* CEffectCategory::GetNextSubCategory(int& position) const {
    CEffectSubCategory* subCategory = GetSubCategory(position);
    if (subCategory) ++position;
    return subCategory;
}

CEffectSubCategory* CEffectCategory::FindSubCategory(const std::string& name) const {
    auto found = subCategories_.find(name);
    return found == subCategories_.end() ? nullptr : found->second.get();
}

int CEffectCategory::AddSubCategory(std::unique_ptr<CEffectSubCategory> subCategory) {
    if (!subCategory) return 0;
    const std::string name = subCategory->GetName();
    return subCategories_.try_emplace(name, std::move(subCategory)).second ? 1 : 0;
}

void CEffectCategory::DeleteSubCategory(CEffectSubCategory* subCategory) {
    if (!subCategory) return;
    auto found = subCategories_.find(subCategory->GetName());
    if (found == subCategories_.end() || found->second.get() != subCategory) return;
    while (CBaseVideoEffect* effect = subCategory->GetEffect(0)) subCategory->DeleteEffect(effect, 0);
    subCategories_.erase(found);
}

void CEffectCategory::DestroySubCategories() {
    for (auto& [name, subCategory] : subCategories_) subCategory.reset();
    subCategories_.clear();
}
