#include "settings_window/row_drop.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(row_drop, drops_onto_a_row_land_above_or_below_it_by_direction)
{
    struct Case {
        int dragged, proposed;
        bool onto;
        std::optional<int> row, target;
    };
    // Five rows.
    const std::vector<Case> cases = {
        {0, 2, true, 3, 2},                         // dragged downwards onto row 2: below it
        {3, 1, true, 1, 1},                         // upwards onto row 1: above it
        {2, 2, true, 2, 2},                         // onto itself: stays
        {0, 4, true, 5, 4},                         // onto the last row: to the end
        {0, 5, false, 5, 4},                        // between rows, at the end
        {4, 0, false, 0, 0},                        // between rows, at the top
        {1, 6, false, std::nullopt, std::nullopt},  // past the end
        {5, 0, false, std::nullopt, std::nullopt},  // no such dragged row
        {0, -1, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto row = validatedDropRow(c.dragged, c.proposed, c.onto, 5);
        EXPECT_EQ(row, c.row) << c.dragged << "→" << c.proposed;
        EXPECT_EQ(row ? dropTargetIndex(c.dragged, *row, 5) : std::nullopt, c.target) << c.dragged << "→" << c.proposed;
    }
    EXPECT_FALSE(dropTargetIndex(0, 0, 0)) << "an empty list takes nothing";
}

}  // namespace
}  // namespace lilanbao
