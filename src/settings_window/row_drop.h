#pragma once

#include <optional>

namespace lilanbao {

// Where a dragged row may land in a list of `rowCount` rows. Rows are dropped between rows:
// `row` is the index of the row the drop goes above (`rowCount` for the end).

// The between-rows position for a proposed drop of the row at `dragged`, or absent when the
// drop is refused. A drop onto row p goes above p when dragging upwards (or onto itself) and
// below it when dragging downwards.
std::optional<int> validatedDropRow(int dragged, int proposedRow, bool ontoRow, int rowCount);

// The final index of the dragged row for a drop between rows above `row`, or absent when refused.
std::optional<int> dropTargetIndex(int dragged, int row, int rowCount);

}  // namespace lilanbao
