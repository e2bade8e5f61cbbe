/*
 * Works out a drop in two steps: first the gap between rows, then the dragged row's final index.
 */
#include "settings_window/row_drop.h"

#include <algorithm>

namespace lilanbao {

std::optional<int> validatedDropRow(int dragged, int proposedRow, bool ontoRow, int rowCount)
{
    if (dragged < 0 || dragged >= rowCount || proposedRow < 0 || proposedRow > rowCount)
        return std::nullopt;
    if (!ontoRow)
        return proposedRow;
    return dragged >= proposedRow ? proposedRow : std::min(proposedRow + 1, rowCount);
}

std::optional<int> dropTargetIndex(int dragged, int row, int rowCount)
{
    if (dragged < 0 || dragged >= rowCount || row < 0 || row > rowCount)
        return std::nullopt;
    // Taking the row out moves later rows up by one: row 1 dropped above row 4 ends at 3.
    const int target = dragged < row ? row - 1 : row;
    return std::clamp(target, 0, rowCount - 1);
}

}  // namespace lilanbao
