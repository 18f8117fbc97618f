#pragma once
// The selected-effects pane: the effects applied to the whole output (backgrounds first, then
// the ordinary effects; not the built-in colour and zoom effects nor the logo), in stacking
// order. A row's delete button takes its effect out, a click shows it in the effect browser,
// a drag changes the stacking order, "Clear All" takes every listed effect out. The rows hold
// nothing: each is the stack position it stands for. Construct, use and destroy on the GUI
// thread.
#include "platform/paint/ColorRef.h"
#include "ui/panes/ISelectedEffectsList.h"
#include "ui/panes/Pane.h"
#include "ui/toolkit/CSelectedEffectsListDelegate.h"

class CCustomButton;
class CEffectStack;
class CSelectedEffectsList;

class CSelectedEffectsDlg : public Pane, public ISelectedEffectsList, public CSelectedEffectsListDelegate {
public:
    static constexpr COLORREF kCaptionColour = 0x96681D;

    CSelectedEffectsDlg();
    ~CSelectedEffectsDlg() override;

    // ---- ISelectedEffectsList ----
    void UpdateList() override;
    void OnEffectRenamed(CBaseVideoEffect*) override { UpdateList(); }

    // ---- CSelectedEffectsListDelegate ----
    void GetItemText(QString& text, int row) override;
    void GetItemToolTip(QString& text, int row) override;
    bool CanDragItem(int row) override;
    void MoveItem(int from, int to) override;

    // A click on a row at a viewport point: its delete button takes the effect out, elsewhere
    // the effect is shown in the browser.
    void OnListClick(int row, QPoint point);
    // Takes every listed effect out of the output.
    void OnClearAll();

    CSelectedEffectsList& List() const { return *list_; }
    CCustomButton& ClearAllButton() const { return *clearAll_; }
    // The effect of a row; null for none.
    CBaseVideoEffect* EffectOfRow(int row) const;

protected:
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    // The stack position of row 0: past the built-in order-0 effects.
    int FirstRowPosition() const;
    CEffectStack* Stack() const;

    CSelectedEffectsList* list_ = nullptr;
    CCustomButton* clearAll_ = nullptr;
};
