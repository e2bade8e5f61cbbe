#pragma once

#include "menubar/bar_item.h"
#include "settings/settings.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

// The added application that owns a bundle: the bundle itself when it was added, else the one
// whose application bundle contains it (even if that one has been removed since).
std::optional<std::string> addedApplicationID(const Settings& settings, std::string_view forBundle);

// The innermost application bundle that contains `location`: the path up to the last component
// ending in ".app" (any case) that is followed by "Contents". Absent when there is none.
std::optional<std::filesystem::path> enclosingApplication(const std::filesystem::path& location);

// Whether a bundle was added by hand or belongs to an application that was.
bool isAdded(const Settings& settings, std::string_view bundle);

// The key drawer groups and the new icon catalog use: the owning added application, else the
// bundle identifier itself.
std::string groupKey(const Settings& settings, std::string_view bundleID);

// True while an added application's bundle has not shown its first icon.
bool awaitingFirstIcon(const Settings& settings, std::string_view bundle);

// Takes the group keys into the new icon catalog as handled (known, no longer pending); creates
// the newer-features record when it is absent.
void markKnown(Settings& settings, const std::set<std::string>& groups);

// Whether `items` hold a first icon of an added application's bundle that is not recorded yet.
bool hasUnrecordedAddedIcons(const Settings& settings, const std::vector<BarItemPtr>& items);

// Records first icons of added applications' bundles among `items`; true when anything changed.
bool recordAddedIcons(Settings& settings, const std::vector<BarItemPtr>& items);

// Removes an application from management in the active profile: excluded, its positions,
// drawer order entries and group membership gone. Other profiles are not touched.
void removeApplication(Settings& settings, std::string_view bundle);

// Undoes the exclusion in the active profile; an emptied set becomes absent.
void restoreApplication(Settings& settings, std::string_view bundle);

// The item that stands for an added application until its first icon shows.
BarItemPtr makePendingItem(std::string_view addedAppID, const AddedApplication& application, const AccessibilityElement& systemWideElement);

// Pending items for the added applications that have no item in `items` and are not excluded,
// ordered by name as Finder orders names, ties by identifier.
std::vector<BarItemPtr> pendingAddedApps(const Settings& settings, const std::vector<BarItemPtr>& items,
                                         const AccessibilityElement& systemWideElement);

}  // namespace lilanbao
