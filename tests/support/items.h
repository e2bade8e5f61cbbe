/*
 * Builds bar items and settings in memory, so a test can set up a state without a scan or a
 * settings file. Each item builder takes its key from its own BarItem function, and the
 * placeholder and pending ones also set their flag. keysOf then reduces a list of items to keys
 * that a test can compare.
 */
#pragma once

#include "menubar/bar_item.h"
#include "settings/settings.h"

#include <map>
#include <string>
#include <vector>

namespace lilanbao::testing {

// A scanned item of `bundle` with key "<bundle>|<identifier>|<occurrence>".
inline BarItemPtr scanned(const std::string& bundle, const std::string& identifier = "item", int occurrence = 0)
{
    auto item = std::make_shared<BarItem>();
    item->key = BarItem::scannedKey(bundle, identifier, occurrence);
    item->title = identifier;
    item->owner = bundle;
    item->bundleID = bundle;
    return item;
}

inline BarItemPtr placeholder(const std::string& bundle)
{
    auto item = std::make_shared<BarItem>();
    item->key = BarItem::placeholderKey(bundle);
    item->title = item->owner = bundle;
    item->bundleID = bundle;
    item->isPlaceholder = true;
    return item;
}

inline BarItemPtr pendingItem(const std::string& addedAppID)
{
    auto item = std::make_shared<BarItem>();
    item->key = BarItem::pendingKey(addedAppID);
    item->title = item->owner = addedAppID;
    item->bundleID = addedAppID;
    item->isPending = true;
    return item;
}

// Settings with one active profile holding `sections` and `collectedOrder`.
inline Settings settingsWith(std::map<std::string, std::string> sections, std::vector<std::string> collectedOrder = {})
{
    Settings settings;
    Profile profile;
    profile.id = "P1";
    profile.name = "默认配置";
    profile.sections = std::move(sections);
    profile.collectedOrder = std::move(collectedOrder);
    settings.profiles.push_back(profile);
    // Repeats the id given to the profile above; with another value the lookup by activeID would
    // find no profile.
    settings.activeID = "P1";
    return settings;
}

// Keeps order and duplicates, so comparing the result also checks the arrangement. The pointers
// must not be null.
inline std::vector<std::string> keysOf(const std::vector<BarItemPtr>& items)
{
    std::vector<std::string> keys;
    for (const BarItemPtr& item : items)
        keys.push_back(item->key);
    return keys;
}

}  // namespace lilanbao::testing
