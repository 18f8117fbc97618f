#pragma once
// What the main window and its tree ask of the effect browser pane. GUI thread.
#include <string>
#include <vector>

class CBaseVideoEffect;

class IEffectBrowser {
public:
    virtual ~IEffectBrowser() = default;
    // Lists the sub-category's effects (not owned), in order, with the names for its links.
    virtual void SetEffects(const std::vector<CBaseVideoEffect*>& effects, const std::string& categoryName,
                            const std::string& subCategoryName) = 0;
    // Lists nothing.
    virtual void Clear() = 0;
    // A listed effect was added to or removed from the output: its check mark follows.
    virtual void OnEffectSelectionChanged(CBaseVideoEffect* effect) = 0;
    // Selects the listed effect's cell and scrolls it into view.
    virtual void ShowEffect(CBaseVideoEffect* effect) = 0;
    // The listed effect's label takes its current name.
    virtual void UpdateEffectName(CBaseVideoEffect* effect) = 0;
};
