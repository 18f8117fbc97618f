#pragma once
// Where the main dialog goes at start: its stored corner (`WinX`, `WinY`), pulled onto the
// desktop. Any thread.
struct PlacementRect {
    int left, top, right, bottom;  // right and bottom exclusive
};

class DialogPlacement {
public:
    // `dialog` is where the template puts it; `desktop` the desktop's client area. A corner
    // below −499 leaves the template's place. Then a left or top edge ≤ 0 becomes 1, and a
    // right or bottom edge beyond the desktop moves the dialog back inside.
    static PlacementRect Place(PlacementRect dialog, int winX, int winY, PlacementRect desktop);
};
