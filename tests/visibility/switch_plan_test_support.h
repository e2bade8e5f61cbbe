/*
 * Shared helpers that build switch plans and the location values found in their lists.
 * makeOrFail() hands manageable() to the planner and turns an error result into a test failure, so
 * tests work with a plain plan.
 */
#pragma once

#include "plist/plist_test_support.h"
#include "visibility/menu_bar_switch_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace lilanbao::testing {

// The manageability rule the native visibility controller applies, restated for these tests.
inline bool manageable(std::string_view bundleID)
{
    // For example, "com.example.a" passes, while "com.example.g|item|0" is rejected for its '|'.
    return !bundleID.empty() && bundleID != "com.lilanbao.app" && !bundleID.starts_with("com.apple.") && !bundleID.starts_with("pid:")
        && bundleID.find('|') == std::string_view::npos;
}

using Names = std::set<std::string>;
using Executables = std::map<std::string, std::string>;

inline MenuBarSwitchPlan makeOrFail(std::span<const std::uint8_t> data, const Names& requested, const Names& owned,
                                    const Executables& live = {})
{
    auto result = MenuBarSwitchPlan::make(data, requested, owned, live, manageable);
    if (const auto* error = std::get_if<PlistError>(&result)) {
        ADD_FAILURE() << "make failed: " << error->domain << " " << error->code << " " << error->description;
        // ADD_FAILURE does not end the test, so the caller carries on with an empty plan and may
        // report further failures after this one.
        return {};
    }
    return std::get<MenuBarSwitchPlan>(std::move(result));
}

inline PlistValue bundleForm(const std::string& id)
{
    return MenuBarSwitchPlan::bundleLocation(id);
}

inline PlistValue locationForm(const std::string& id)
{
    // Wraps the bundle form under a "location" key, giving the second shape in which a list can
    // name the same application.
    return PlistValue::dictionary({{"location", bundleForm(id)}});
}

inline PlistValue executableForm(const std::string& url)
{
    return MenuBarSwitchPlan::executableLocation(url);
}

}  // namespace lilanbao::testing
