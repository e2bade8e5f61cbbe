/*
 * Converts between the settings document's JSON text and a `Settings` value. Reading checks size
 * and nesting, parses into a DOM, then walks down from `readSettings` through the readers of the
 * nested types; small typed accessors throw `Unreadable` on a missing or mistyped value, and the
 * public readers turn that into a reason or an absent result. `readOnItsOwn` contains the failure
 * for two optional parts, so they are lost without the rest. Writing goes through `JsonWriter`,
 * which appends to one string and tracks commas with a single flag, so begin, key, value and end
 * calls must come in document order.
 */
#include "settings/settings_document.h"
#include "settings/item_key.h"
#include "settings/json_bounds.h"
#include "settings/positions.h"
#include "settings/settings_json.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <limits>

namespace lilanbao::settings_document {
namespace {

using Json = nlohmann::json;

// Thrown inside this file only; every public entry point catches it. `reason` is shown to the
// user after "导入失败：" and names what is wrong where that is known.
struct Unreadable {
    std::string reason = "文件不是可读取的理栏宝配置";
};

const Json* member(const Json& object, const char* key)
{
    // `find` gives `end()` for a value that is not an object too, so that case reads as a missing
    // member. An explicit null counts as missing as well: `"url": null` and no `url` give the same
    // result. The pointer refers into `object` and must not outlive it.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& required(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value)
        throw Unreadable{std::string("缺少“") + key + "”"};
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
    // The library's `is_number_integer` is also true for unsigned values, and its parser stores
    // non-negative integers as unsigned. Hence this branch takes the negative ones from a parsed
    // document, and the next one range-checks the others.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // 9223372036854775807 passes; 9223372036854775808 would turn negative in the cast and is
        // refused.
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Unreadable{};
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        // 1.0 is an integer written with a fraction; 1.5 or 1e300 is not a signed 64-bit integer.
        const double number = value.get<double>();
        // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is exclusive because
        // the largest signed value, 2^63 - 1, has no exact double; casting 2^63 itself would be
        // undefined.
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
        catalog.pending.emplace(
            key,
            NewIconRecord{asText(required(record, "bundleID")), asText(required(record, "name")), optionalText(record, "applicationPath")});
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
    // An unknown policy is not mapped to a default. The throw leaves `readExtensions`, so
    // `readOnItsOwn` discards the whole `additions` value, scenes and catalog included.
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
    // `Store::load` takes this value to return to the earlier profile; `writeExtensions` leaves
    // the key out, so it is gone after the next save.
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
    if (const Json* scroll = member(object, "revealOnScroll"))
        extensions.revealOnScroll = asBoolean(*scroll);
    if (const Json* hover = member(object, "openDrawerOnHover"))
        extensions.openDrawerOnHover = asBoolean(*hover);
    if (const Json* login = member(object, "openAtLogin"))
        extensions.openAtLogin = asBoolean(*login);
    return extensions;
}

// Parts read on their own: a failure inside drops only the value itself.
template <typename Reader> auto readOnItsOwn(const Json& object, const char* key, Reader reader) -> std::optional<decltype(reader(object))>
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    // Just `Unreadable` is caught, the type the accessors throw. A missing value and a broken one
    // both come back empty, so the caller cannot tell them apart.
    try {
        return reader(*value);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

bool countsAsCollected(const std::string& position)
{
    // Both 收纳 and the legacy 常驻收纳 count, as stored values have not been normalized at this point;
    // `Store::load` does that after reading.
    return normalizedPosition(position) == positionCollected;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: for a shorter text the subtraction would wrap around and
    // `substr` would throw `std::out_of_range`.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Older documents kept the whole drawer order in "layoutOrder"; the collected entries of it go
// in front of collectedOrder.
void mergeLegacyLayoutOrder(Profile& profile, const std::vector<std::string>& layoutOrder)
{
    // Section keys may be legacy item keys, so they are reduced to their bundle here to be
    // comparable with the bundle of an order entry.
    std::set<std::string> collectedBundles;
    for (const auto& [key, position] : profile.sections)
        if (countsAsCollected(position))
            collectedBundles.insert(std::string(bundlePart(key)));

    // Entries already in `collectedOrder` keep the place they have there. With layoutOrder X, Y,
    // Z, collectedOrder Z, W and just the bundles of X and Z collected, X is taken, Y is not and Z
    // is skipped, giving X, Z, W.
    const std::set<std::string> alreadyOrdered(profile.collectedOrder.begin(), profile.collectedOrder.end());
    std::vector<std::string> merged;
    for (const std::string& entry : layoutOrder) {
        if (endsWith(entry, "|pending|0") || alreadyOrdered.contains(entry))
            continue;
        const std::string bundle(bundlePart(entry));
        const auto section = profile.sections.find(bundle);
        // A section stored under the bundle itself decides alone; item keys are consulted when
        // there is none. So a bundle marked as shown stays out even if one of its item keys is
        // collected.
        const bool take = section != profile.sections.end() ? countsAsCollected(section->second) : collectedBundles.contains(bundle);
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
    // A broken organization is dropped here, whereas an error in the other members fails the
    // profile and with it the document.
    profile.organization = readOnItsOwn(object, "organization", readOrganization);
    // Must follow `sections` and `collectedOrder`, as the merge reads both. The result lives in
    // `collectedOrder` and `layoutOrder` is not written back, so a saved document is not merged
    // again.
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
    // A location that is not a URL only costs the row its icon file; the entry stays.
    if (application.url && !isReadableURL(*application.url))
        application.url.reset();
    application.observedBundleIDs = asTextSet(required(object, "observedBundleIDs"));
    return application;
}

Settings readSettings(const Json& value)
{
    const Json& object = asObject(value);
    Settings settings;
    // Without a version the default 1 stands. Another number is returned as read; refusing it is
    // left to `Store::load`.
    if (const Json* version = member(object, "version"))
        settings.version = asInteger(*version);
    settings.activeID = asText(required(object, "activeID"));
    const Json& profiles = required(object, "profiles");
    if (!profiles.is_array())
        throw Unreadable{};
    // One unreadable profile fails the whole document. That the list is not empty and that
    // `activeID` names a profile is checked by `Store::load`, not here.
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

// Writes JSON text directly: the document is large (profiles x sections) and building a
// DOM first only to dump it doubles the cost of every save.
class JsonWriter {
public:
    std::string take() { return std::move(out_); }

    void text(std::string_view value)
    {
        out_.push_back('"');
        appendEscaped(value);
        out_.push_back('"');
        first_ = false;
    }
    void boolean(bool value)
    {
        out_ += value ? "true" : "false";
        first_ = false;
    }
    void integer(std::int64_t value)
    {
        out_ += std::to_string(value);
        first_ = false;
    }

    void beginObject()
    {
        out_.push_back('{');
        // The flag describes the innermost open level. Closing a level sets it to false, since the
        // container just closed is itself an entry of the outer one: in {"a":[],"b":1} the empty
        // array leaves it true, and `endArray` corrects it before `key` for b adds its comma.
        first_ = true;
    }
    void endObject()
    {
        out_.push_back('}');
        first_ = false;
    }
    void beginArray()
    {
        out_.push_back('[');
        first_ = true;
    }
    void endArray()
    {
        out_.push_back(']');
        first_ = false;
    }

    // Starts a member of the current object; the value follows.
    void key(std::string_view name)
    {
        // `element` puts the comma, so callers must not call it before a key. `text` writes the
        // name with escaping, which matters where names are map keys read from a document rather
        // than literals.
        element();
        text(name);
        out_.push_back(':');
    }
    // Separates array elements; call before each one.
    void element()
    {
        if (!first_)
            out_.push_back(',');
        first_ = false;
    }

    void textArray(const auto& texts)
    {
        beginArray();
        for (const std::string& value : texts) {
            element();
            text(value);
        }
        endArray();
    }
    void textObject(const std::map<std::string, std::string>& map)
    {
        // The map iterates in key order, so equal maps give identical text.
        beginObject();
        for (const auto& [name, value] : map) {
            key(name);
            text(value);
        }
        endObject();
    }

private:
    // Valid UTF-8 passes through; invalid bytes become U+FFFD so the output is always JSON.
    void appendEscaped(std::string_view value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        for (std::size_t i = 0; i < value.size();) {
            const auto byte = static_cast<unsigned char>(value[i]);
            if (byte < 0x80) {
                switch (byte) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                default:
                    if (byte < 0x20) {
                        out_ += "\\u00";
                        out_.push_back(hex[byte >> 4]);
                        out_.push_back(hex[byte & 0xF]);
                    } else {
                        out_.push_back(static_cast<char>(byte));
                    }
                }
                ++i;
                continue;
            }
            const std::size_t length = validSequenceLength(value.substr(i));
            if (length == 0) {
                // One replacement per bad byte, then decoding resumes at the next. For E4 B8
                // followed by a quotation mark, both bytes are replaced and the mark is still
                // escaped, so a truncated character cannot swallow it.
                out_ += "\xEF\xBF\xBD";
                ++i;
            } else {
                out_.append(value.substr(i, length));
                i += length;
            }
        }
    }

    // Gives the length of the valid multi-byte UTF-8 sequence at the start of `bytes`, or 0. The
    // caller passes at least one byte and has already handled ASCII, so `at(0)` is in range and a
    // length of 1 does not occur.
    static std::size_t validSequenceLength(std::string_view bytes)
    {
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        // Checks the index before reading, so a sequence cut off at the end of the text is invalid
        // rather than read past the end.
        const auto continuation = [&](std::size_t i) { return i < bytes.size() && (at(i) & 0xC0) == 0x80; };
        const unsigned char lead = at(0);
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation(1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            if (!continuation(1) || !continuation(2))
                return 0;
            // E0 80 80 would encode U+0000 in three bytes, and ED A0 80 the surrogate U+D800;
            // neither is valid UTF-8.
            if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0))
                return 0;  // overlong or surrogate
            return 3;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            if (!continuation(1) || !continuation(2) || !continuation(3))
                return 0;
            // F0 80 80 80 would be overlong; F4 90 80 80 would be U+110000, one past the last code
            // point.
            if ((lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) >= 0x90))
                return 0;  // overlong or beyond U+10FFFF
            return 4;
        }
        return 0;
    }

    std::string out_;
    bool first_ = true;
};

void writeOrganization(JsonWriter& json, const CollectionOrganization& organization)
{
    json.beginObject();
    json.key("groups");
    json.beginArray();
    for (const CollectionGroup& group : organization.groups) {
        json.element();
        json.beginObject();
        json.key("id");
        json.text(group.id);
        json.key("name");
        json.text(group.name);
        json.endObject();
    }
    json.endArray();
    json.key("memberships");
    json.textObject(organization.memberships);
    json.endObject();
}

void writeProfile(JsonWriter& json, const Profile& profile)
{
    json.beginObject();
    json.key("id");
    json.text(profile.id);
    json.key("name");
    json.text(profile.name);
    json.key("sections");
    json.textObject(profile.sections);
    json.key("collectedOrder");
    json.textArray(profile.collectedOrder);
    // An empty set is written as `[]` and an absent one not at all, which is the difference
    // `readProfile` restores.
    if (profile.excludedBundles) {
        json.key("excludedBundles");
        json.textArray(*profile.excludedBundles);
    }
    if (profile.organization) {
        json.key("organization");
        writeOrganization(json, *profile.organization);
    }
    json.endObject();
}

void writeExtensions(JsonWriter& json, const MenuExtensions& extensions)
{
    // Members the readers require are written unconditionally here; dropping one would make
    // `readOnItsOwn` discard all of `additions` at the next load.
    json.beginObject();
    json.key("catalog");
    json.beginObject();
    json.key("seeded");
    json.boolean(extensions.catalog.seeded);
    json.key("knownBundles");
    json.textArray(extensions.catalog.knownBundles);
    json.key("pending");
    json.beginObject();
    for (const auto& [bundle, record] : extensions.catalog.pending) {
        json.key(bundle);
        json.beginObject();
        json.key("bundleID");
        json.text(record.bundleID);
        json.key("name");
        json.text(record.name);
        if (record.applicationPath) {
            json.key("applicationPath");
            json.text(*record.applicationPath);
        }
        json.endObject();
    }
    json.endObject();
    json.endObject();

    json.key("newIconPolicy");
    json.text(extensions.newIconPolicy == NewIconPolicy::collect ? "collect" : "show");

    const SceneConfiguration& scenes = extensions.scenes;
    json.key("scenes");
    json.beginObject();
    json.key("enabled");
    json.boolean(scenes.enabled);
    json.key("manuallyPaused");
    json.boolean(scenes.manuallyPaused);
    if (scenes.internalProfileID) {
        json.key("internalProfileID");
        json.text(*scenes.internalProfileID);
    }
    if (scenes.externalProfileID) {
        json.key("externalProfileID");
        json.text(*scenes.externalProfileID);
    }
    json.endObject();

    json.key("onboardingComplete");
    json.boolean(extensions.onboardingComplete);
    // Written only when on, so documents of earlier versions keep their bytes.
    if (extensions.revealOnScroll) {
        json.key("revealOnScroll");
        json.boolean(true);
    }
    if (extensions.openDrawerOnHover) {
        json.key("openDrawerOnHover");
        json.boolean(true);
    }
    if (extensions.openAtLogin) {
        json.key("openAtLogin");
        json.boolean(true);
    }
    json.endObject();
}

void writeAddedApplication(JsonWriter& json, const AddedApplication& application)
{
    json.beginObject();
    json.key("name");
    json.text(application.name);
    if (application.url) {
        json.key("url");
        json.text(*application.url);
    }
    json.key("observedBundleIDs");
    json.textArray(application.observedBundleIDs);
    json.endObject();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isURLCharacter(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // `%` is not in the list because `isReadableURL` handles it with its two digits before calling
    // this. Spaces and non-ASCII bytes are refused, so they must arrive percent-encoded.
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
            // Both digits must exist: in `a%2` the index 1 + 2 reaches the size 3 and the text is
            // refused. In `a%2Fb` the jump lands on F and the loop then moves on to b.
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

std::variant<Settings, std::string> readExplained(std::string_view text)
{
    if (text.size() > maximumJsonBytes)
        return std::string("文件过大");
    if (!withinJsonBounds(text))
        return std::string("嵌套层级过深");
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        return "不是有效的 JSON（第 " + std::to_string(error.byte) + " 字节附近）";
    } catch (const Json::exception&) {
        // A number beyond a double's range (out_of_range 406), the parser's only other refusal.
        return std::string("不是有效的 JSON（数值超出范围）");
    }
    return readExplained(document);
}

std::variant<Settings, std::string> readExplained(const nlohmann::json& document)
{
    try {
        return readSettings(document);
    } catch (const Unreadable& unreadable) {
        return unreadable.reason;
    } catch (const Json::exception&) {
        // Errors raised by the library itself while values are read end in the general reason
        // instead of leaving this function.
        return std::string("文件不是可读取的理栏宝配置");
    }
}

std::optional<Settings> read(std::string_view text)
{
    auto result = readExplained(text);
    if (auto* settings = std::get_if<Settings>(&result))
        return std::move(*settings);
    return std::nullopt;
}

std::optional<Settings> read(const nlohmann::json& document)
{
    auto result = readExplained(document);
    if (auto* settings = std::get_if<Settings>(&result))
        return std::move(*settings);
    return std::nullopt;
}

std::string write(const Settings& settings)
{
    JsonWriter json;
    json.beginObject();
    json.key("version");
    // The constant 1, not `settings.version`, is stored: the output has this layout, and
    // `Store::load` accepts no other version.
    json.integer(1);
    json.key("activeID");
    json.text(settings.activeID);
    json.key("profiles");
    json.beginArray();
    for (const Profile& profile : settings.profiles) {
        json.element();
        writeProfile(json, profile);
    }
    json.endArray();
    if (settings.nativeEnabled) {
        json.key("nativeEnabled");
        json.boolean(*settings.nativeEnabled);
    }
    if (settings.additions) {
        json.key("additions");
        writeExtensions(json, *settings.additions);
    }
    // An empty map still writes `{}`, so that it reads back as present. `addedAppOwners` is left
    // out, being run-time state.
    if (settings.addedApplications) {
        json.key("manuallyAddedApplications");
        json.beginObject();
        for (const auto& [bundle, application] : *settings.addedApplications) {
            json.key(bundle);
            writeAddedApplication(json, application);
        }
        json.endObject();
    }
    json.endObject();
    return json.take();
}

}  // namespace lilanbao::settings_document
