#pragma once
// What the main window asks of the playlist pane when a media pane adds an item to the
// active layer's playlist. GUI thread.
class CPlayListItemRef;

class IPlayListRows {
public:
    virtual ~IPlayListRows() = default;
    // The item was appended to the playlist: add its row at the end.
    virtual void AddItemRow(const CPlayListItemRef& item) = 0;
};
