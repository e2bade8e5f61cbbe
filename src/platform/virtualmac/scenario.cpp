/*
 * Turns scenario text in JSON into a Scenario and back. readScenario() parses the text, lets the
 * read functions fill structs that start out with their defaults, and then runs check() over the
 * finished result; a failure anywhere on that path is thrown as an exception and becomes an empty
 * result with a message. writeScenario() goes the other way through the write functions, which
 * leave out many values that equal a default. Reading and writing therefore depend on each other:
 * a key left out when writing comes back as whatever the struct's default is.
 */
#include "platform/virtualmac/scenario.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace lilanbao::virtualmac {

std::vector<ScenarioDisplay> defaultDisplays()
{
    // The values of this single display are the member defaults of ScenarioDisplay.
    return {ScenarioDisplay{}};
}

namespace {

using Json = nlohmann::ordered_json;

void require(bool condition, const std::string& what)
{
    // The callers all run inside readScenario(), which catches this and passes the text on as its
    // error message.
    if (!condition)
        throw std::invalid_argument(what);
}

void requireArrayOf(const Json& json, const char* key, bool objectsOnly)
{
    // Iterating JSON does not insist on a list: an object would yield its values, and a lone
    // string would yield itself as one entry. This check stops "menu": "Quit" from being read as a
    // menu. A missing key or null passes, so callers must cope with both.
    if (const auto it = json.find(key); it != json.end() && !it->is_null()) {
        require(it->is_array(), std::string("\"") + key + "\" must be a list");
        if (objectsOnly)
            for (const Json& element : *it)
                require(element.is_object(), std::string("every entry of \"") + key + "\" must be an object");
    }
}

template <typename T> void readIf(const Json& object, const char* key, T& target)
{
    // A missing key and an explicit null both leave the target as it was, which is how struct
    // defaults survive. A value of the wrong type, such as text for a number, makes get() throw
    // and rejects the whole scenario.
    if (const auto it = object.find(key); it != object.end() && !it->is_null())
        target = it->get<T>();
}

template <typename T> void readIf(const Json& object, const char* key, std::optional<T>& target)
{
    // Overload resolution prefers this version for optional targets because it is the more
    // specialised one; it converts to the inner type, and a missing key leaves the optional
    // untouched.
    if (const auto it = object.find(key); it != object.end() && !it->is_null())
        target = it->get<T>();
}

std::string policyName(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::regular:
        return "regular";
    case ActivationPolicy::accessory:
        return "accessory";
    case ActivationPolicy::prohibited:
        return "prohibited";
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so
    // compilers can still warn about a case that was forgotten.
    return "accessory";
}

ActivationPolicy policyFromName(const std::string& name)
{
    if (name == "regular")
        return ActivationPolicy::regular;
    if (name == "prohibited")
        return ActivationPolicy::prohibited;
    if (name == "accessory")
        return ActivationPolicy::accessory;
    // Names match exactly, including case, so "Regular" is refused rather than replaced by a
    // default.
    throw std::invalid_argument("unknown activationPolicy \"" + name + "\"");
}

ScenarioMenuItem readMenuItem(const Json& json)
{
    ScenarioMenuItem item;
    // The short form: "Quit" is an enabled entry with that title unless the struct's defaults say
    // otherwise, and "-" is a separator whose title is cleared. Other fields keep their defaults,
    // and the object form below is not consulted.
    if (json.is_string()) {
        item.title = json.get<std::string>();
        item.separator = item.title == "-";
        if (item.separator)
            item.title.clear();
        return item;
    }
    readIf(json, "title", item.title);
    readIf(json, "enabled", item.enabled);
    readIf(json, "separator", item.separator);
    readIf(json, "mark", item.markCharacter);
    // Entries may be strings as well as objects, so only the list itself is checked here.
    requireArrayOf(json, "submenu", false);
    if (const auto it = json.find("submenu"); it != json.end() && !it->is_null())
        for (const Json& child : *it)
            item.submenu.push_back(readMenuItem(child));
    return item;
}

Json writeMenuItem(const ScenarioMenuItem& item)
{
    // The shortest form that fits is chosen: "-" for an untitled separator, a bare string for an
    // entry with nothing but a title, and an object otherwise. A disabled "Quit" becomes an object
    // with "title" and "enabled": false.
    if (item.separator && item.title.empty())
        return "-";
    if (item.enabled && item.markCharacter.empty() && item.submenu.empty() && !item.separator)
        return item.title;
    Json json;
    json["title"] = item.title;
    if (!item.enabled)
        json["enabled"] = false;
    if (item.separator)
        json["separator"] = true;
    if (!item.markCharacter.empty())
        json["mark"] = item.markCharacter;
    if (!item.submenu.empty()) {
        Json children = Json::array();
        for (const auto& child : item.submenu)
            children.push_back(writeMenuItem(child));
        json["submenu"] = std::move(children);
    }
    return json;
}

ScenarioStatusItem readStatusItem(const Json& json)
{
    ScenarioStatusItem item;
    readIf(json, "identifier", item.identifier);
    readIf(json, "label", item.label);
    readIf(json, "title", item.title);
    readIf(json, "role", item.role);
    readIf(json, "subrole", item.subrole);
    readIf(json, "width", item.width);
    readIf(json, "groupDepth", item.groupDepth);
    readIf(json, "menuReadableWhenClosed", item.menuReadableWhenClosed);
    requireArrayOf(json, "menu", false);
    if (const auto it = json.find("menu"); it != json.end() && !it->is_null())
        for (const Json& entry : *it)
            item.menu.push_back(readMenuItem(entry));
    return item;
}

Json writeStatusItem(const ScenarioStatusItem& item)
{
    // Compared against below, so role and subrole are left out exactly when reading would restore
    // them. Changing those defaults also changes what existing files without the keys mean.
    const ScenarioStatusItem defaults;
    Json json = Json::object();
    if (item.identifier)
        json["identifier"] = *item.identifier;
    if (item.label)
        json["label"] = *item.label;
    if (item.title)
        json["title"] = *item.title;
    if (item.role != defaults.role)
        json["role"] = item.role;
    if (item.subrole != defaults.subrole)
        json["subrole"] = item.subrole;
    json["width"] = item.width;
    // The constants tested here stand for the struct's defaults of these two fields, because an
    // omitted key reads back as the default. They have to change together.
    if (item.groupDepth != 0)
        json["groupDepth"] = item.groupDepth;
    if (!item.menuReadableWhenClosed)
        json["menuReadableWhenClosed"] = false;
    Json menu = Json::array();
    for (const auto& entry : item.menu)
        menu.push_back(writeMenuItem(entry));
    json["menu"] = std::move(menu);
    return json;
}

ScenarioApplication readApplication(const Json& json)
{
    ScenarioApplication app;
    // The one required key: at() throws when it is missing. An empty id gets through here and is
    // refused in check().
    app.id = json.at("id").get<std::string>();
    readIf(json, "bundleIdentifier", app.bundleIdentifier);
    readIf(json, "name", app.name);
    // An icon that is not an object is passed over and the default icon stays.
    if (const auto it = json.find("icon"); it != json.end() && it->is_object()) {
        readIf(*it, "glyph", app.icon.glyph);
        readIf(*it, "color", app.icon.color);
    }
    // Unlike the keys read with readIf(), an explicit null is an error here, since get() cannot
    // make a string of it.
    if (const auto it = json.find("activationPolicy"); it != json.end())
        app.activationPolicy = policyFromName(it->get<std::string>());
    readIf(json, "bundlePath", app.bundlePath);
    readIf(json, "executableName", app.executableName);
    readIf(json, "backgroundOnly", app.backgroundOnly);
    readIf(json, "running", app.running);
    readIf(json, "registered", app.registered);
    readIf(json, "locationIdentity", app.locationIdentity);
    readIf(json, "hostedByAgent", app.hostedByAgent);
    readIf(json, "refusesPress", app.refusesPress);
    readIf(json, "refusesShowMenu", app.refusesShowMenu);
    readIf(json, "picksFail", app.picksFail);
    readIf(json, "ignoresMenuBarSwitch", app.ignoresMenuBarSwitch);
    readIf(json, "refusesToQuit", app.refusesToQuit);
    readIf(json, "failsToOpen", app.failsToOpen);
    readIf(json, "relaunchCount", app.relaunchCount);
    readIf(json, "groupRole", app.groupRole);
    readIf(json, "groupWidth", app.groupWidth);
    readIf(json, "menuWidth", app.menuWidth);
    // Falls back to the name, then to the id: id "clock" without a name gives "clock". The derived
    // name must meet the same rule in check() as a given one, so a name of "A/B" without an
    // "executableName" is refused.
    if (app.executableName.empty())
        app.executableName = app.name.empty() ? app.id : app.name;
    requireArrayOf(json, "items", true);
    if (const auto it = json.find("items"); it != json.end() && !it->is_null())
        for (const Json& item : *it)
            app.items.push_back(readStatusItem(item));
    return app;
}

Json writeApplication(const ScenarioApplication& app)
{
    Json json;
    json["id"] = app.id;
    if (app.bundleIdentifier)
        json["bundleIdentifier"] = *app.bundleIdentifier;
    json["name"] = app.name;
    // Each inner brace is a string followed by a value, which the JSON library takes as a key and
    // its value, so the result is an object and not a list of lists.
    json["icon"] = {{"glyph", app.icon.glyph}, {"color", app.icon.color}};
    json["activationPolicy"] = policyName(app.activationPolicy);
    if (app.bundlePath)
        json["bundlePath"] = *app.bundlePath;
    // Written even when it was derived from the name, so after a round trip a changed name no
    // longer changes the executable.
    json["executableName"] = app.executableName;
    json["running"] = app.running;
    if (app.relaunchCount != 0)
        json["relaunchCount"] = app.relaunchCount;
    if (app.groupRole != "AXGroup")
        json["groupRole"] = app.groupRole;
    if (app.groupWidth)
        json["groupWidth"] = *app.groupWidth;
    if (app.menuWidth)
        json["menuWidth"] = *app.menuWidth;
    json["registered"] = app.registered;
    // The first element spells out the pair type, which the plain braces after it need in order to
    // convert. Flags are written only when true, so a flag belongs in this list only if its
    // default is false.
    for (const auto& [key, flag] : {std::pair{"backgroundOnly", app.backgroundOnly},
                                    {"locationIdentity", app.locationIdentity},
                                    {"hostedByAgent", app.hostedByAgent},
                                    {"refusesPress", app.refusesPress},
                                    {"refusesShowMenu", app.refusesShowMenu},
                                    {"picksFail", app.picksFail},
                                    {"ignoresMenuBarSwitch", app.ignoresMenuBarSwitch},
                                    {"refusesToQuit", app.refusesToQuit},
                                    {"failsToOpen", app.failsToOpen}})
        if (flag)
            json[key] = true;
    Json items = Json::array();
    for (const auto& item : app.items)
        items.push_back(writeStatusItem(item));
    json["items"] = std::move(items);
    return json;
}

}  // namespace

const ScenarioApplication* Scenario::application(std::string_view id) const
{
    // Gives the first match or null. The pointer refers into the vector and is invalid once
    // applications are added or removed.
    for (const auto& app : applications)
        if (app.id == id)
            return &app;
    return nullptr;
}

ScenarioApplication* Scenario::application(std::string_view id)
{
    // Changes made through this pointer are not validated: check() runs only while a scenario is
    // being read.
    for (auto& app : applications)
        if (app.id == id)
            return &app;
    return nullptr;
}

namespace {

// Bounds on what a person may type into the scenario: far above any session worth modelling,
// low enough that a slip of the keyboard cannot take the program down with the virtual Mac.
constexpr std::size_t maximumApplications = 10000;
// Per application, not for the whole scenario.
constexpr std::size_t maximumItems = 64;
// Counted for each menu by itself; a submenu has its own allowance.
constexpr std::size_t maximumMenuEntries = 500;
// The item's own menu is level 1. The submenu of an entry counts as a level even when it is empty,
// so entries can sit at most 11 levels deep.
constexpr int maximumMenuDepth = 12;
constexpr int maximumGroupDepth = 8;
constexpr double maximumLength = 100000;         // points
constexpr std::size_t maximumTextLength = 4096;  // bytes of a message the scenario makes the system say

bool finiteIn(double value, double low, double high)
{
    // Both ends are allowed.
    return std::isfinite(value) && value >= low && value <= high;
}

// A path inside the home folder: relative, and never climbing out of it.
bool staysInside(const std::string& path)
{
    // Judged by the text alone, without looking at the disk. "Applications/Clock.app" passes;
    // "Applications/../Clock.app" is refused although it would end up inside again, because any
    // ".." part is enough.
    const std::filesystem::path candidate(path);
    if (path.empty() || candidate.is_absolute() || candidate.has_root_name() || candidate.has_root_directory())
        return false;
    for (const auto& part : candidate)
        if (part == "..")
            return false;
    return true;
}

void checkMenu(const std::vector<ScenarioMenuItem>& menu, int depth, const std::string& where)
{
    // Tested before descending, so the limit also bounds this function's own recursion.
    require(depth <= maximumMenuDepth, where + ": menus nest too deeply");
    require(menu.size() <= maximumMenuEntries, where + ": too many menu entries");
    for (const ScenarioMenuItem& entry : menu)
        checkMenu(entry.submenu, depth + 1, where);
}

void check(const Scenario& scenario)
{
    require(scenario.applications.size() <= maximumApplications, "too many applications");
    require(finiteIn(scenario.menuBarLeftLimit, 0, maximumLength), "\"menuBarLeftLimit\" is out of range");
    require(scenario.loginItemsError.size() <= maximumTextLength, "\"loginItemsError\" is too long");
    for (const ScenarioDisplay& display : scenario.displays)
        require(finiteIn(display.bounds.x, -maximumLength, maximumLength) && finiteIn(display.bounds.y, -maximumLength, maximumLength)
                    && finiteIn(display.bounds.width, 1, maximumLength) && finiteIn(display.bounds.height, 1, maximumLength),
                "display " + std::to_string(display.id) + ": bounds out of range");
    // A second pass, after the bounds of the displays are known to be finite and at least 1 wide,
    // because the width is the upper limit here: on a display 1500 wide a notch of 200 passes and
    // 1600 does not.
    for (const ScenarioDisplay& display : scenario.displays)
        require(finiteIn(display.notch, 0, display.bounds.width), "display " + std::to_string(display.id) + ": \"notch\" is out of range");
    std::set<std::string> ids;
    for (const ScenarioApplication& app : scenario.applications) {
        const std::string where = "application \"" + app.id + "\"";
        require(!app.id.empty(), "an application without \"id\"");
        // insert() reports false for an id already seen. Ids must be unique because
        // Scenario::application() finds only the first match.
        require(ids.insert(app.id).second, where + " appears twice");
        require(!app.bundlePath || staysInside(*app.bundlePath), where + ": \"bundlePath\" must stay inside the home folder");
        require(!app.executableName.empty() && app.executableName != "." && app.executableName != ".."
                    && app.executableName.find('/') == std::string::npos,
                where + ": \"executableName\" must be a plain file name");
        require(app.relaunchCount >= 0, where + ": \"relaunchCount\" must not be negative");
        require(!app.groupWidth || finiteIn(*app.groupWidth, 0, maximumLength), where + ": \"groupWidth\" is out of range");
        require(!app.menuWidth || finiteIn(*app.menuWidth, 0, maximumLength), where + ": \"menuWidth\" is out of range");
        require(app.items.size() <= maximumItems, where + ": too many items");
        for (const ScenarioStatusItem& item : app.items) {
            require(finiteIn(item.width, 1, 1000), where + ": an item's \"width\" is out of range");
            require(item.groupDepth >= 0 && item.groupDepth <= maximumGroupDepth, where + ": \"groupDepth\" is out of range");
            checkMenu(item.menu, 1, where);
        }
    }
}

}  // namespace

std::optional<Scenario> readScenario(std::string_view text, std::string* error)
{
    try {
        // Comes before parsing, so an oversized text costs no parsing work.
        require(text.size() <= maximumScenarioBytes, "the file is too large");
        const Json json = Json::parse(text);
        require(json.is_object(), "the scenario must be an object");
        requireArrayOf(json, "displays", true);
        requireArrayOf(json, "applications", true);
        Scenario scenario;
        readIf(json, "operatingSystemMajorVersion", scenario.operatingSystemMajorVersion);
        readIf(json, "trusted", scenario.trusted);
        readIf(json, "containerFunctionsFound", scenario.containerFunctionsFound);
        readIf(json, "suiteAnswersSetContainer", scenario.suiteAnswersSetContainer);
        readIf(json, "asleep", scenario.asleep);
        readIf(json, "darkAppearance", scenario.darkAppearance);
        readIf(json, "preferenceWritesIgnored", scenario.preferenceWritesIgnored);
        readIf(json, "loginItemsRequireApproval", scenario.loginItemsRequireApproval);
        readIf(json, "loginItemsError", scenario.loginItemsError);
        readIf(json, "menuBarLeftLimit", scenario.menuBarLeftLimit);
        readIf(json, "frontApplication", scenario.frontApplication);
        // Without the key the scenario keeps its default displays. With it the list is replaced,
        // not extended, so an empty list or null means no display at all.
        if (const auto it = json.find("displays"); it != json.end()) {
            scenario.displays.clear();
            for (const Json& entry : *it) {
                ScenarioDisplay display;
                readIf(entry, "id", display.id);
                readIf(entry, "builtIn", display.builtIn);
                readIf(entry, "online", display.online);
                readIf(entry, "active", display.active);
                readIf(entry, "notch", display.notch);
                // The order is x, y, width, height. Fewer than four numbers make at() throw;
                // further ones are ignored.
                if (const auto bounds = entry.find("bounds"); bounds != entry.end())
                    display.bounds = {bounds->at(0).get<double>(), bounds->at(1).get<double>(), bounds->at(2).get<double>(),
                                      bounds->at(3).get<double>()};
                scenario.displays.push_back(display);
            }
        }
        if (const auto it = json.find("applications"); it != json.end())
            for (const Json& entry : *it)
                scenario.applications.push_back(readApplication(entry));
        // Needs the complete scenario, since names may have been derived and duplicates show only
        // across all applications.
        check(scenario);
        return scenario;
    } catch (const std::exception& exception) {
        // The parser quotes what it stopped at, which may be a broken byte sequence: the text is
        // made valid UTF-8 before it goes anywhere.
        if (error)
            *error = Json(exception.what()).dump(-1, ' ', false, Json::error_handler_t::replace);
        // The message was written as a JSON string, so it carries surrounding double quotes and
        // escapes the quotes within. On success the caller's string is left untouched.
        return std::nullopt;
    }
}

std::string writeScenario(const Scenario& scenario)
{
    // This JSON type keeps insertion order, so the order of the assignments is the order of keys
    // in the file.
    Json json;
    json["operatingSystemMajorVersion"] = scenario.operatingSystemMajorVersion;
    json["trusted"] = scenario.trusted;
    json["containerFunctionsFound"] = scenario.containerFunctionsFound;
    json["suiteAnswersSetContainer"] = scenario.suiteAnswersSetContainer;
    json["asleep"] = scenario.asleep;
    json["darkAppearance"] = scenario.darkAppearance;
    json["preferenceWritesIgnored"] = scenario.preferenceWritesIgnored;
    json["menuBarLeftLimit"] = scenario.menuBarLeftLimit;
    if (scenario.loginItemsRequireApproval)
        json["loginItemsRequireApproval"] = true;
    if (!scenario.loginItemsError.empty())
        json["loginItemsError"] = scenario.loginItemsError;
    if (!scenario.frontApplication.empty())
        json["frontApplication"] = scenario.frontApplication;
    // Written even when empty: an empty list reads back as no displays, while a missing key would
    // bring the default ones back.
    Json displays = Json::array();
    for (const auto& display : scenario.displays) {
        Json entry = {{"id", display.id},
                      {"builtIn", display.builtIn},
                      {"online", display.online},
                      {"active", display.active},
                      {"bounds", {display.bounds.x, display.bounds.y, display.bounds.width, display.bounds.height}}};
        if (display.notch > 0)
            entry["notch"] = display.notch;
        displays.push_back(std::move(entry));
    }
    json["displays"] = std::move(displays);
    Json applications = Json::array();
    for (const auto& app : scenario.applications)
        applications.push_back(writeApplication(app));
    json["applications"] = std::move(applications);
    // Indents by two spaces. Bytes that are not valid UTF-8 are replaced; with the library's
    // default handler they would throw here, and nothing in this function catches that.
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace lilanbao::virtualmac
