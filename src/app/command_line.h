#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace lilanbao {

inline constexpr std::string_view showWindowArgument = "--show-window";
inline constexpr std::string_view refusedArgumentMessage = "此分发版本不支持诊断或验收参数。";
inline constexpr int refusedArgumentExitStatus = 64;

// The first argument after the program path that begins with "--" and is not "--show-window".
std::optional<std::string_view> firstRefusedArgument(std::span<const char* const> arguments);

bool wantsShowWindow(std::span<const char* const> arguments);

}  // namespace lilanbao
