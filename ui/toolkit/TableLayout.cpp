#include "ui/toolkit/TableLayout.h"

void TableLayout::Reset(int rows, int columns) {
    if (rows <= 0 || columns <= 0 || static_cast<long>(rows) * columns > kMaxSlots) rows = columns = 0;
    cells.assign(static_cast<size_t>(rows), std::vector<CellLayout>(static_cast<size_t>(columns)));
    columnWidths.assign(static_cast<size_t>(columns), 0);
    rowHeights.assign(static_cast<size_t>(rows), 0);
    columnFixed.assign(static_cast<size_t>(columns), 0);
}
