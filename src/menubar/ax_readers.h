#pragma once

#include "platform/accessibility.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// The value of a text attribute; absent on any error or another value type.
std::optional<std::string> axText(Accessibility& ax, const AccessibilityElement& element, std::string_view attribute);

// The element's "AXChildren"; empty on any error or another value type.
std::vector<AccessibilityElement> axElements(Accessibility& ax, const AccessibilityElement& element);

// "AXPosition" and "AXSize" as one rectangle in accessibility space; absent unless both read.
std::optional<Rect> axFrame(Accessibility& ax, const AccessibilityElement& element);

// Timeout set on every element the program queries, in seconds.
inline constexpr double axMessagingTimeout = 0.25;

}  // namespace lilanbao
