#pragma once
// A node of the effect catalogue that owns its effects, in the order they were added. The
// effect browser lists them; a sub-category "hidden in tree" has no node of its own there (its
// effects appear directly under its category).
//
// Threads: GUI thread only (start-up, the panes and dialogs, shut-down); no lock. The effects
// it owns also run in the effect stacks on the frame-pump thread.
#include <memory>
#include <string>
#include <vector>

class CBaseVideoEffect;
class CEffectCategory;

class CEffectSubCategory {
public:
    // The file mask (extensions separated by ";") is kept only when userEffects is set.
    CEffectSubCategory(CEffectCategory* category, std::string name, int hiddenInTree, int userEffects,
                       const std::string& fileMask);
    // Destroys the effects it still holds.
    ~CEffectSubCategory();
    CEffectSubCategory(const CEffectSubCategory&) = delete;
    CEffectSubCategory& operator=(const CEffectSubCategory&) = delete;

    CEffectCategory* GetCategory() const { return category_; }
    std::string GetName() const { return name_; }
    int IsHiddenInTree() const { return hiddenInTree_; }
    int CanAddUserEffects() const { return userEffects_; }
    // The mask cut into extensions (see CEffectCategory::SplitFileMask).
    std::vector<std::string> GetFileExtensions() const;

    int GetEffectCount() const { return int(effects_.size()); }
    // Null outside 0 .. count - 1.
    CBaseVideoEffect* GetEffect(int index) const;
    // -1 when absent.
    int GetEffectIndex(const CBaseVideoEffect* effect) const;

    // Takes the effect when it belongs here and its LoadPersistentSettings (with the
    // catalogue's application profile) returns non-zero: 1. Otherwise 0, and the effect is
    // destroyed. A caller that wants the pointer keeps effect.get() and uses it only after 1.
    int AddEffect(std::unique_ptr<CBaseVideoEffect> effect);
    // Takes the effect out of the output stack when it is selected there, saves its settings,
    // removes it, deletes its package file when deleteFile is set and it is a package effect,
    // and destroys it. Nothing for an effect that is not here.
    void DeleteEffect(CBaseVideoEffect* effect, int deleteFile);
    // Destroys every effect in order, without saving or deselecting (the catalogue's Destroy,
    // after the frame pump has stopped).
    void DestroyEffects();

private:
    std::string name_;
    CEffectCategory* category_;
    int hiddenInTree_;
    int userEffects_;
    std::string fileMask_;
    std::vector<std::unique_ptr<CBaseVideoEffect>> effects_;
};
