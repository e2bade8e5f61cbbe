#include "settings/settings_document.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <limits>

namespace lilanbao::settings_document {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Thrown inside this file only; every public entry point catches it.
struct Unreadable {};

const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& required(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        throw Unreadable{};
    return *value;
}

const Json& asObject(const Json& value)
{
    if (!value.is_object())
        throw Unreadable{};
    return value;
}

std::string asText(const Json& value)
{
    if (!value.is_string())
        throw Unreadable{};
    return value.get<std::string>();
}

bool asBoolean(const Json& value)
{
    if (!value.is_boolean())
        throw Unreadable{};
    return value.get<bool>();
}

std::int64_t asInteger(const Json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Unreadable{};
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // 1.0 is an integer written with a fraction; 1.5 or 1e300 is not a signed 64-bit integer.
        const double number = value.get<double>();
        if (std::trunc(number) == number && number >= -9.2233720368547758e18 && number < 9.2233720368547758e18)
            return static_cast<std::int64_t>(number);
    }
    throw Unreadable{};
}

std::vector<std::string> asTextList(const Json& value)
{
    if (!value.is_array())
        throw Unreadable{};
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const Json& element : value)
        list.push_back(asText(element));
    return list;
}

std::set<std::string> asTextSet(const Json& value)
{
    if (!value.is_array())
        throw Unreadable{};
    std::set<std::string> set;
    for (const Json& element : value)
        set.insert(asText(element));
    return set;
}

std::map<std::string, std::string> asTextMap(const Json& value)
{
    std::map<std::string, std::string> map;
    for (const auto& [key, element] : asObject(value).items())
        map.emplace(key, asText(element));
    return map;
}

std::optional<std::string> optionalText(const Json& object, const char* key)
{
    if (const Json* value = member(object, key))
        return asText(*value);
    return std::nullopt;
}

CollectionOrganization readOrganization(const Json& value)
{
    const Json& object = asObject(value);
    CollectionOrganization organization;
    const Json& groups = required(object, "groups");
    if (!groups.is_array())
        throw Unreadable{};
    for (const Json& element : groups) {
        const Json& group = asObject(element);
        organization.groups.push_back({asText(required(group, "id")), asText(required(group, "name"))});
    }
    organization.memberships = asTextMap(required(object, "memberships"));
    return organization;
}

NewIconCatalog readCatalog(const Json& value)
{
    const Json& object = asObject(value);
    NewIconCatalog catalog;
    catalog.seeded = asBoolean(required(object, "seeded"));
    catalog.knownBundles = asTextSet(required(object, "knownBundles"));
    for (const auto& [key, element] : asObject(required(object, "pending")).items()) {
        const Json& record = asObject(element);
        catalog.pending.emplace(key, NewIconRecord{asText(required(record, "bundleID")),
                                                   asText(required(record, "name")),
                                                   optionalText(record, "applicationPath")});
    }
    return catalog;
}

NewIconPolicy readPolicy(const Json& value)
{
    const std::string text = asText(value);
    if (text == "show")
        return NewIconPolicy::show;
    if (text == "collect")
        return NewIconPolicy::collect;
    throw Unreadable{};
}

SceneConfiguration readScenes(const Json& value)
{
    const Json& object = asObject(value);
    SceneConfiguration scenes;
    if (const Json* enabled = member(object, "enabled"))
        scenes.enabled = asBoolean(*enabled);
    if (const Json* paused = member(object, "manuallyPaused"))
        scenes.manuallyPaused = asBoolean(*paused);
    scenes.internalProfileID = optionalText(object, "internalProfileID");
    scenes.externalProfileID = optionalText(object, "externalProfileID");
    scenes.retiredRecoveryProfileID = optionalText(object, "presentationReturnID");
    return scenes;
}

MenuExtensions readExtensions(const Json& value)
{
    const Json& object = asObject(value);
    MenuExtensions extensions;
    extensions.catalog = readCatalog(required(object, "catalog"));
    extensions.newIconPolicy = readPolicy(required(object, "newIconPolicy"));
    extensions.scenes = readScenes(required(object, "scenes"));
    extensions.onboardingComplete = asBoolean(required(object, "onboardingComplete"));
    return extensions;
}

// Parts read on their own: a failure inside drops only the value itself.
template <typename Reader>
auto readOnItsOwn(const Json& object, const char* key, Reader reader) -> std::optional<decltype(reader(object))>
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    try {
        return reader(*value);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

bool countsAsCollected(const std::string& position)
{
    return position == "收纳" || position == "常驻收纳";
}

std::string bundlePart(const std::string& text)
{
    return text.substr(0, text.find('|'));
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Older documents kept the whole drawer order in "layoutOrder"; the collected entries of it go
// in front of collectedOrder.
void mergeLegacyLayoutOrder(Profile& profile, const std::vector<std::string>& layoutOrder)
{
    std::set<std::string> collectedBundles;
    for (const auto& [key, position] : profile.sections)
        if (countsAsCollected(position))
            collectedBundles.insert(bundlePart(key));

    const std::set<std::string> alreadyOrdered(profile.collectedOrder.begin(), profile.collectedOrder.end());
    std::vector<std::string> merged;
    for (const std::string& entry : layoutOrder) {
        if (endsWith(entry, "|pending|0") || alreadyOrdered.contains(entry))
            continue;
        const std::string bundle = bundlePart(entry);
        const auto section = profile.sections.find(bundle);
        const bool take = section != profile.sections.end() ? countsAsCollected(section->second)
                                                            : collectedBundles.contains(bundle);
        if (take)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), profile.collectedOrder.begin(), profile.collectedOrder.end());
    profile.collectedOrder = std::move(merged);
}

Profile readProfile(const Json& value)
{
    const Json& object = asObject(value);
    Profile profile;
    profile.id = asText(required(object, "id"));
    profile.name = asText(required(object, "name"));
    profile.sections = asTextMap(required(object, "sections"));
    if (const Json* order = member(object, "collectedOrder"))
        profile.collectedOrder = asTextList(*order);
    if (const Json* excluded = member(object, "excludedBundles"))
        profile.excludedBundles = asTextSet(*excluded);
    profile.organization = readOnItsOwn(object, "organization", readOrganization);
    if (const Json* layoutOrder = member(object, "layoutOrder"))
        mergeLegacyLayoutOrder(profile, asTextList(*layoutOrder));
    return profile;
}

AddedApplication readAddedApplication(const Json& value)
{
    const Json& object = asObject(value);
    AddedApplication application;
    application.name = asText(required(object, "name"));
    application.url = optionalText(object, "url");
    if (application.url && !isReadableURL(*application.url))
        throw Unreadable{};
    application.observedBundleIDs = asTextSet(required(object, "observedBundleIDs"));
    return application;
}

Settings readSettings(const Json& value)
{
    const Json& object = asObject(value);
    Settings settings;
    if (const Json* version = member(object, "version"))
        settings.version = asInteger(*version);
    settings.activeID = asText(required(object, "activeID"));
    const Json& profiles = required(object, "profiles");
    if (!profiles.is_array())
        throw Unreadable{};
    for (const Json& profile : profiles)
        settings.profiles.push_back(readProfile(profile));
    if (const Json* nativeEnabled = member(object, "nativeEnabled"))
        settings.nativeEnabled = asBoolean(*nativeEnabled);
    if (const Json* added = member(object, "manuallyAddedApplications")) {
        std::map<std::string, AddedApplication> applications;
        for (const auto& [key, element] : asObject(*added).items())
            applications.emplace(key, readAddedApplication(element));
        settings.addedApplications = std::move(applications);
    }
    settings.additions = readOnItsOwn(object, "additions", readExtensions);
    return settings;
}

OrderedJson textArray(const auto& texts)
{
    OrderedJson array = OrderedJson::array();
    for (const std::string& text : texts)
        array.push_back(text);
    return array;
}

OrderedJson textObject(const std::map<std::string, std::string>& map)
{
    OrderedJson object = OrderedJson::object();
    for (const auto& [key, value] : map)
        object[key] = value;
    return object;
}

OrderedJson toJson(const CollectionOrganization& organization)
{
    OrderedJson groups = OrderedJson::array();
    for (const CollectionGroup& group : organization.groups)
        groups.push_back(OrderedJson{{"id", group.id}, {"name", group.name}});
    OrderedJson object;
    object["groups"] = std::move(groups);
    object["memberships"] = textObject(organization.memberships);
    return object;
}

OrderedJson toJson(const Profile& profile)
{
    OrderedJson object;
    object["id"] = profile.id;
    object["name"] = profile.name;
    object["sections"] = textObject(profile.sections);
    object["collectedOrder"] = textArray(profile.collectedOrder);
    if (profile.excludedBundles)
        object["excludedBundles"] = textArray(*profile.excludedBundles);
    if (profile.organization)
        object["organization"] = toJson(*profile.organization);
    return object;
}

OrderedJson toJson(const MenuExtensions& extensions)
{
    OrderedJson pending = OrderedJson::object();
    for (const auto& [key, record] : extensions.catalog.pending) {
        OrderedJson entry;
        entry["bundleID"] = record.bundleID;
        entry["name"] = record.name;
        if (record.applicationPath)
            entry["applicationPath"] = *record.applicationPath;
        pending[key] = std::move(entry);
    }
    OrderedJson catalog;
    catalog["seeded"] = extensions.catalog.seeded;
    catalog["knownBundles"] = textArray(extensions.catalog.knownBundles);
    catalog["pending"] = std::move(pending);

    const SceneConfiguration& scenes = extensions.scenes;
    OrderedJson sceneObject;
    sceneObject["enabled"] = scenes.enabled;
    sceneObject["manuallyPaused"] = scenes.manuallyPaused;
    if (scenes.internalProfileID)
        sceneObject["internalProfileID"] = *scenes.internalProfileID;
    if (scenes.externalProfileID)
        sceneObject["externalProfileID"] = *scenes.externalProfileID;

    OrderedJson object;
    object["catalog"] = std::move(catalog);
    object["newIconPolicy"] = extensions.newIconPolicy == NewIconPolicy::collect ? "collect" : "show";
    object["scenes"] = std::move(sceneObject);
    object["onboardingComplete"] = extensions.onboardingComplete;
    return object;
}

OrderedJson toJson(const AddedApplication& application)
{
    OrderedJson object;
    object["name"] = application.name;
    if (application.url)
        object["url"] = *application.url;
    object["observedBundleIDs"] = textArray(application.observedBundleIDs);
    return object;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isURLCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    return allowed.find(c) != std::string_view::npos;
}

}  // namespace

bool isReadableURL(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
        } else if (!isURLCharacter(text[i])) {
            return false;
        }
    }
    // A scheme, when present, starts with a letter.
    const auto colon = text.find(':');
    const auto slash = text.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        if (colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
            return false;
    }
    return true;
}

std::optional<Settings> read(std::string_view text)
{
    const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded())
        return std::nullopt;
    try {
        return readSettings(document);
    } catch (const Unreadable&) {
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::string write(const Settings& settings)
{
    OrderedJson profiles = OrderedJson::array();
    for (const Profile& profile : settings.profiles)
        profiles.push_back(toJson(profile));

    OrderedJson document;
    document["version"] = 1;
    document["activeID"] = settings.activeID;
    document["profiles"] = std::move(profiles);
    if (settings.nativeEnabled)
        document["nativeEnabled"] = *settings.nativeEnabled;
    if (settings.additions)
        document["additions"] = toJson(*settings.additions);
    if (settings.addedApplications) {
        OrderedJson applications = OrderedJson::object();
        for (const auto& [key, application] : *settings.addedApplications)
            applications[key] = toJson(application);
        document["manuallyAddedApplications"] = std::move(applications);
    }
    return document.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace lilanbao::settings_document
