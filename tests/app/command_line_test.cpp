/*
 * Checks two functions over the same argument lists: firstRefusedArgument(), which must name the
 * first double-dash argument other than --show-window, and wantsShowWindow(), which must find the
 * exact flag even behind a refused argument.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace lilanbao {
namespace {

TEST(command_line, only_show_window_is_accepted_among_double_dash_arguments)
{
    struct Case {
        std::vector<const char*> arguments;
        std::optional<std::string_view> refused;
        bool showWindow;
    };
    // Single-dash and plain words pass. With --a and --b the answer is --a, and a bare -- is
    // refused yet does not hide the flag after it.
    const std::vector<Case> cases = {
        {{"lilanbao"}, std::nullopt, false},
        {{"lilanbao", "--show-window"}, std::nullopt, true},
        {{"lilanbao", "-psn_0_1234", "plain"}, std::nullopt, false},
        {{"lilanbao", "--show-window", "--verbose"}, "--verbose", true},
        {{"lilanbao", "--", "--show-window"}, "--", true},
        {{"lilanbao", "--show-window=1"}, "--show-window=1", false},
        {{"lilanbao", "--a", "--b"}, "--a", false},
        {{"--program-path-is-not-checked"}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstRefusedArgument(c.arguments), c.refused) << c.arguments.size();
        EXPECT_EQ(wantsShowWindow(c.arguments), c.showWindow) << c.arguments.size();
    }
}

}  // namespace
}  // namespace lilanbao
