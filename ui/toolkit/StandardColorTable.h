#pragma once
// The sixteen named colours the colour pickers offer, in their fixed order (the index is the
// combo box's item and the grid's cell). Constant; any thread.
#include <array>

#include "platform/paint/ColorRef.h"

class StandardColorTable {
public:
    struct Entry {
        COLORREF colour;
        const char* name;
    };
    static constexpr int kCount = 16;

    static const std::array<Entry, kCount>& Entries();
    // The colour of an index; 0 (black) outside the table.
    static COLORREF ColorAt(int index);
    // The first index with that colour, or -1.
    static int IndexOf(COLORREF colour);
};
