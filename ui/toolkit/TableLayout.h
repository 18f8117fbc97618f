#pragma once
// The measured layout of one markup table: its slots row by row, the widths of its columns
// (stretched when drawn), the heights of its rows, and which columns hold a cell with a
// requested width. Plain data; any thread.
#include <vector>

#include "ui/toolkit/CellLayout.h"

struct TableLayout {
    // Tables with more slots than this are laid out as having no rows.
    static constexpr long kMaxSlots = 4096;
    // Column and row spans are capped here.
    static constexpr int kMaxSpan = 64;

    std::vector<std::vector<CellLayout>> cells;  // [row][column]
    std::vector<int> columnWidths;
    std::vector<int> rowHeights;
    std::vector<int> columnFixed;

    int Rows() const { return static_cast<int>(rowHeights.size()); }
    int Columns() const { return static_cast<int>(columnWidths.size()); }
    // rows x columns empty slots; a table past kMaxSlots gets none.
    void Reset(int rows, int columns);
};
