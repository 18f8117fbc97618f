#pragma once
// A grid of the sixteen standard colours: cells of a given size with 2-pixel gaps, as many
// to a row as fit strictly inside the width; chosen with the mouse or the arrow keys, each
// choice reported at once to the callback. The list's own background is not painted.
// Construct, use and destroy on the GUI thread.
#include "ui/toolkit/IColorPickerList_Callback.h"
#include "ui/toolkit/RowListBase.h"

class CColorPickerList : public RowListBase {
    Q_OBJECT

public:
    static constexpr COLORREF kUnfocusedOuter = 0xBD926B;
    static constexpr COLORREF kSelectedRing = 0xE7D7CE;

    explicit CColorPickerList(QWidget* parent = nullptr);
    ~CColorPickerList() override;

    // The callback (not owned) and the cells' size; nothing selected. True.
    bool Initialize(IColorPickerList_Callback* callback, int cellWidth, int cellHeight);
    COLORREF GetSelectedColor() const;
    // Selects the first cell of that colour without telling the callback; a colour not in
    // the table changes nothing.
    void SetSelectedColor(COLORREF colour);
    int GetSelectedCell() const { return selected_; }
    // The cell's rectangle in the grid (empty outside the cells).
    Rect GetCellRect(int index) const;
    // The cell whose rectangle holds the point, edges included; -1 for none.
    int CellAt(QPoint point) const;
    // Makes the cell the selection and tells the callback.
    void SelectCell(int cell);

protected:
    int PaintUnitCount() const override { return GetRowCount(); }
    Rect PaintUnitRect(int unit) const override { return GetCellRect(unit); }
    void PaintUnit(Dc& dc, int cell, const Rect& rect) override;
    COLORREF BackgroundColour() const override { return kNoBackground; }
    void OnLeftButtonDown(QMouseEvent* event) override;
    void OnLeftButtonDoubleClick(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RedrawCell(int cell);

    IColorPickerList_Callback* callback_ = nullptr;
    int cellWidth_ = 27;
    int cellHeight_ = 27;
    int selected_ = -1;
};
