#pragma once
// The measured layout of one slot of a markup table. Plain data; any thread.
struct CellLayout {
    int columnSpan = 0;  // 1 or more; -1 for a slot covered by another cell's span
    int rowSpan = 0;
    int contentWidth = 0;  // widest content part, at least the requested width
    int contentHeight = 0;  // sum of the content parts' heights
    int fullWidth = 0;  // with padding and borders
    int fullHeight = 0;
    int fixed = 0;  // 1 when the cell has a requested width
};
