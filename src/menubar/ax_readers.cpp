/*
 * Turns attribute reads into plain typed values, so callers meet absence or an empty list instead
 * of error codes. Each read goes through copyAttributeValue, and the type of the value is checked
 * before use because another application supplies it.
 */
#include "menubar/ax_readers.h"

namespace lilanbao {

std::optional<std::string> axText(Accessibility& ax, const AccessibilityElement& element, std::string_view attribute)
{
    auto result = ax.copyAttributeValue(element, attribute);
    if (!result.ok())
        return std::nullopt;
    // The result is local, so its string can be moved out rather than copied.
    if (auto* text = std::get_if<std::string>(&*result.value))
        return std::move(*text);
    return std::nullopt;
}

std::vector<AccessibilityElement> axElements(Accessibility& ax, const AccessibilityElement& element)
{
    auto result = ax.copyAttributeValue(element, "AXChildren");
    if (!result.ok())
        return {};
    if (auto* children = std::get_if<std::vector<AccessibilityElement>>(&*result.value))
        return std::move(*children);
    return {};
}

std::optional<Rect> axFrame(Accessibility& ax, const AccessibilityElement& element)
{
    const auto position = ax.copyAttributeValue(element, "AXPosition");
    if (!position.ok())
        return std::nullopt;
    const auto size = ax.copyAttributeValue(element, "AXSize");
    if (!size.ok())
        return std::nullopt;
    const auto* point = std::get_if<Point>(&*position.value);
    const auto* extent = std::get_if<Size>(&*size.value);
    // Both attributes may read without error yet hold another type, which also counts as absent.
    if (!point || !extent)
        return std::nullopt;
    return Rect{point->x, point->y, extent->width, extent->height};
}

}  // namespace lilanbao
