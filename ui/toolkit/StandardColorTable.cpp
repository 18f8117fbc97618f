#include "ui/toolkit/StandardColorTable.h"

const std::array<StandardColorTable::Entry, StandardColorTable::kCount>& StandardColorTable::Entries() {
    static constexpr std::array<Entry, kCount> kEntries = {{
        {0x000000, "Black"}, {0x000080, "Maroon"}, {0x008000, "Green"},  {0x008080, "Olive"},
        {0x800000, "Navy"},  {0x800080, "Purple"}, {0x808000, "Teal"},   {0x808080, "Grey"},
        {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},   {0x00FF00, "Lime"},   {0x00FFFF, "Yellow"},
        {0xFF0000, "Blue"},  {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"},
    }};
    return kEntries;
}

COLORREF StandardColorTable::ColorAt(int index) {
    return index >= 0 && index < kCount ? Entries()[static_cast<size_t>(index)].colour : 0;
}

int StandardColorTable::IndexOf(COLORREF colour) {
    for (int index = 0; index < kCount; ++index)
        if (Entries()[static_cast<size_t>(index)].colour == colour) return index;
    return -1;
}
