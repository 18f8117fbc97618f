#pragma once
// What the selected-effects list asks of its owner: each row's text and tooltip, whether a
// row may be dragged, and the move a drop asks for. GUI thread.
#include <QString>

class CSelectedEffectsListDelegate {
public:
    virtual ~CSelectedEffectsListDelegate() = default;
    virtual void GetItemText(QString& text, int row) = 0;
    virtual void GetItemToolTip(QString& text, int row) = 0;
    virtual bool CanDragItem(int row) = 0;
    // A row dropped on another row.
    virtual void MoveItem(int from, int to) = 0;
};
