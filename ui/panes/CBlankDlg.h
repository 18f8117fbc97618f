#pragma once
// The source pane of a blank layer (a plain colour): the sixteen standard colours as a grid;
// a click paints the active layer in that colour at once. It follows the active layer: the
// grid shows that layer's blank colour. Drawn as two bands, "playback_pane" over
// "blank_pane". GUI thread.
#include "ui/panes/Pane.h"
#include "ui/toolkit/IColorPickerList_Callback.h"
#include "ui/toolkit/MessageMap.h"

class CColorPickerList;
class CCustomGroupBox;

class CBlankDlg : public Pane, public IColorPickerList_Callback {
public:
    static constexpr int kCellSize = 27;

    explicit CBlankDlg(QWidget* parent = nullptr);
    ~CBlankDlg() override;

    // Selects the active layer's blank colour in the grid; without a layer, or for a colour
    // the grid does not hold, the selection stays.
    void ShowLayerColor();

    // Sets the active layer's source to blank in the chosen colour; the tree and the other
    // panes are not told.
    void OnColorChosen(CColorPickerList& list, int cell) override;

    CColorPickerList& ColorGrid() { return *grid_; }
    CCustomGroupBox& Frame() { return *frame_; }

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void OnInitPane() override;

private:
    static const MessageMap<CBlankDlg>& Map();
    LResult OnActiveLayerChanged(Message& message);

    CCustomGroupBox* frame_ = nullptr;
    CColorPickerList* grid_ = nullptr;
};
