#pragma once
// What an icon list asks of its owner: the pictures of the items, the actions on clicks,
// deletion and label clicks, a context menu and the pointer's shape. GUI thread.
#include <QCursor>

#include <memory>
#include <optional>

#include "platform/paint/Rect.h"

class CIconListCtrl;
class Dc;
class QMenu;

class CIconListCtrlDelegate {
public:
    virtual ~CIconListCtrlDelegate() = default;
    // A click on an item's label strip (the owner may place its label editor there).
    virtual void OnLabelClick(int, CIconListCtrl&) {}
    // The delete button of a deletable item, or the Delete key on the selected item.
    virtual void OnDeleteItem(int index, CIconListCtrl& list) = 0;
    // A click on an item, or the Space key on the selected item.
    virtual void OnItemActivate(int index, CIconListCtrl& list) = 0;
    // A menu for the selected item, or for the empty area with -1; null for none. Its
    // actions carry their command ids as data().
    virtual std::unique_ptr<QMenu> GetContextMenu(int index, CIconListCtrl& list) = 0;
    // Draws the item's picture into the picture area of its cell.
    virtual void DrawItemPicture(int index, CIconListCtrl& list, Dc& dc, const Rect& picture) = 0;
    // The pointer over an item (or -1: none); nothing for the arrow.
    virtual std::optional<QCursor> GetItemCursor(int) { return std::nullopt; }
};
