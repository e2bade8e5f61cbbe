/*
 * Scans the raw arguments for refusals and the window flag, keeping no state.
 */
#include "app/command_line.h"

namespace lilanbao {

std::optional<std::string_view> firstRefusedArgument(std::span<const char* const> arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // The match is exact, so "--show-window=1" is refused, while "-platform" and bare words
        // pass.
        if (argument.starts_with("--") && argument != showWindowArgument)
            return argument;
    }
    return std::nullopt;
}

bool wantsShowWindow(std::span<const char* const> arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == showWindowArgument)
            return true;
    return false;
}

}  // namespace lilanbao
