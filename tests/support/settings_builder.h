#pragma once

#include "settings/settings.h"
#include "settings/settings_document.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lilanbao::testing {

// A settings document for a test, built from the records and written by the real writer, so a
// test states what it means ("profile P collects com.a") instead of hand-written JSON.
class SettingsBuilder {
public:
    // Adds a profile; the first one added is the active one unless active() says otherwise.
    SettingsBuilder& profile(std::string id, std::string name, std::map<std::string, std::string> sections = {})
    {
        Profile profile;
        profile.id = std::move(id);
        profile.name = std::move(name);
        profile.sections = std::move(sections);
        if (settings_.profiles.empty())
            settings_.activeID = profile.id;
        settings_.profiles.push_back(std::move(profile));
        return *this;
    }
    SettingsBuilder& active(std::string id)
    {
        settings_.activeID = std::move(id);
        return *this;
    }
    // The last profile added.
    SettingsBuilder& collectedOrder(std::vector<std::string> order)
    {
        settings_.profiles.back().collectedOrder = std::move(order);
        return *this;
    }
    SettingsBuilder& excluded(std::set<std::string> bundles)
    {
        settings_.profiles.back().excludedBundles = std::move(bundles);
        return *this;
    }
    SettingsBuilder& added(const std::string& bundle, std::string name)
    {
        settings_.addedApplications.emplace(settings_.addedApplications.value_or(std::map<std::string, AddedApplication>{}));
        (*settings_.addedApplications)[bundle] = AddedApplication{std::move(name), std::nullopt, {}};
        return *this;
    }
    // The newer features of an installation that has seen `known` and finished its first run.
    SettingsBuilder& seen(std::set<std::string> known, NewIconPolicy policy = NewIconPolicy::show)
    {
        MenuExtensions& extensions = additions();
        extensions.catalog.seeded = true;
        extensions.catalog.knownBundles = std::move(known);
        extensions.newIconPolicy = policy;
        extensions.onboardingComplete = true;
        return *this;
    }
    // Switching by display on, with a profile for the built-in screen and one for an external one.
    SettingsBuilder& scenes(std::string internal, std::string external, bool paused = false)
    {
        SceneConfiguration& scenes = additions().scenes;
        scenes.enabled = true;
        scenes.manuallyPaused = paused;
        scenes.internalProfileID = std::move(internal);
        scenes.externalProfileID = std::move(external);
        return *this;
    }

    std::string json() const { return settings_document::write(settings_); }

private:
    MenuExtensions& additions()
    {
        if (!settings_.additions)
            settings_.additions.emplace();
        return *settings_.additions;
    }

    Settings settings_;
};

}  // namespace lilanbao::testing
