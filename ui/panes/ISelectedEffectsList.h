#pragma once
// What the main window asks of the selected-effects pane. GUI thread.
class CBaseVideoEffect;

class ISelectedEffectsList {
public:
    virtual ~ISelectedEffectsList() = default;
    // Rebuilds the rows from the output's effect stack.
    virtual void UpdateList() = 0;
    // An effect's name changed.
    virtual void OnEffectRenamed(CBaseVideoEffect* effect) = 0;
};
