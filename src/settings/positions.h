#pragma once

#include <array>
#include <string_view>

namespace lilanbao {

// Position values stored in Profile::sections.
inline constexpr std::string_view positionShown = "显示";
inline constexpr std::string_view positionCollected = "收纳";
inline constexpr std::string_view positionHidden = "隐藏";
inline constexpr std::string_view legacyPositionCollected = "常驻收纳";  // reads as 收纳

// The positions in the order user interfaces offer them.
inline constexpr std::array<std::string_view, 3> categories = {positionShown, positionCollected, positionHidden};

// The legacy collected value reads as collected; everything else unchanged.
constexpr std::string_view normalizedPosition(std::string_view stored)
{
    return stored == legacyPositionCollected ? positionCollected : stored;
}

}  // namespace lilanbao
