#pragma once
// A drop-down list of the sixteen standard colours, each item a swatch and the colour's
// name, drawn by DrawItem both in the open list and in the closed box. Item 1 ("Maroon") is
// selected once initialised. Construct, use and destroy on the GUI thread.
#include "platform/paint/ColorRef.h"
#include "platform/paint/Rect.h"
#include "ui/toolkit/DropDownList.h"
#include "ui/toolkit/OwnerDraw.h"

class Dc;

class CColorPickerCB : public DropDownList {
    Q_OBJECT

public:
    explicit CColorPickerCB(QWidget* parent = nullptr);
    ~CColorPickerCB() override;

    // Adds the sixteen items and selects "Maroon"; a second call does nothing.
    void Initialize();
    bool IsInitialized() const { return initialized_; }
    // The selected item's colour; 0 (black) with nothing selected.
    COLORREF GetSelectedColor() const;
    // Selects the item of that colour; a colour not in the table changes nothing.
    void SetSelectedColor(COLORREF colour);
    // Paints item `index` (-1: none) into r with the ODS_* state.
    void DrawItem(Dc& dc, int index, const Rect& r, unsigned state) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool initialized_ = false;
};
