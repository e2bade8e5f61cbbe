/*
 * Holds one user's per-host global domain in memory and derives status item widths from two of its
 * keys. load() replaces the dictionary with the file's contents, set() and remove() change that
 * copy and mark it pending, and synchronize() writes it back only while something is pending.
 * statusItemSpacing() looks at the raw property list values rather than going through value(),
 * which lets it accept numbers stored as text. load() has to come before any change, since it
 * discards what is in memory.
 */
#include "platform/virtualmac/host_global_preferences.h"

#include "plist/plist_codec.h"
#include "plist/plist_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace lilanbao::virtualmac {
namespace {

// The computer's hardware UUID, which names the per-host files; one made-up value for every
// virtual Mac.
constexpr std::string_view hostUUID = "5E1B7D2A-9C3F-4A61-8D0E-3B7A2C9F4E15";

PlistValue toPlist(const PreferenceValue& value)
{
    return std::visit(
        [](const auto& held) -> PlistValue {
            using Held = std::decay_t<decltype(held)>;
            // The last branch takes whatever the tests before it leave over, so a further
            // alternative needs its own test ahead of it.
            if constexpr (std::is_same_v<Held, PreferenceData>)
                return PlistValue::data(held);
            else if constexpr (std::is_same_v<Held, std::string>)
                return PlistValue::string(held);
            else if constexpr (std::is_same_v<Held, std::int64_t>)
                return PlistValue::integer(held);
            else if constexpr (std::is_same_v<Held, double>)
                return PlistValue::real(held);
            else
                return PlistValue::boolean(held);
        },
        value);
}

std::optional<PreferenceValue> fromPlist(const PlistValue& value)
{
    if (const auto* data = value.asData())
        return PreferenceValue(*data);
    if (const auto* text = value.asString())
        return PreferenceValue(*text);
    // An unsigned integer of 2^63 or more turns negative in signedValue(); it counts as absent
    // instead of coming out with the wrong sign. A signed -1 passes.
    if (const auto* integer = value.asInteger(); integer && !(integer->isUnsigned && integer->signedValue() < 0))
        return PreferenceValue(integer->signedValue());
    if (const auto* real = value.asReal())
        return PreferenceValue(*real);
    if (const auto* flag = value.asBoolean())
        return PreferenceValue(*flag);
    return std::nullopt;  // dates, arrays, dictionaries: not what the port carries
}

// A number as an application reads it with `integerForKey:`/`doubleForKey:`: numbers, and text
// that is one. Booleans and anything else do not count here.
std::optional<double> number(const PlistValue* value)
{
    if (!value)
        return std::nullopt;
    if (const auto* integer = value->asInteger())
        return integer->isUnsigned ? static_cast<double>(integer->bits) : static_cast<double>(integer->signedValue());
    if (const auto* real = value->asReal())
        return *real;
    if (const auto* text = value->asString()) {
        double parsed = 0;
        const char* end = text->data() + text->size();
        // The whole text must be the number: "12" gives 12, while "12pt" stops early and " 12"
        // fails, as from_chars skips no leading space.
        if (const auto [stop, error] = std::from_chars(text->data(), end, parsed); error == std::errc() && stop == end)
            return parsed;
    }
    return std::nullopt;
}

double usable(const PlistValue* value)
{
    // from_chars also accepts "inf" and "nan", hence the finite test. Both ends count: 0 and 32
    // are used, 33 or a missing key gives 16.
    const auto read = number(value);
    return read && std::isfinite(*read) && *read >= StatusItemSpacing::lowest && *read <= StatusItemSpacing::highest
        ? *read
        : StatusItemSpacing::defaultValue;
}

}  // namespace

double StatusItemSpacing::slotWidth(double width) const
{
    // With spacing 6, a width of 24 gives 24 - 16 + 6 = 14; a width of 8 gives -2, raised to 1.
    return std::max(1.0, width - defaultValue + spacing);
}

double StatusItemSpacing::frameWidth(double width) const
{
    // The smaller of the two keeps a frame from outgrowing its slot: width 24, padding 10 and
    // spacing 6 give 14, not 18.
    return std::max(1.0, width - defaultValue + std::min(padding, spacing));
}

HostGlobalPreferences::HostGlobalPreferences(std::filesystem::path home)
    : home_(std::move(home))
{
}

std::filesystem::path HostGlobalPreferences::file() const
{
    return home_ / "Library" / "Preferences" / "ByHost" / (".GlobalPreferences." + std::string(hostUUID) + ".plist");
}

std::optional<std::string> HostGlobalPreferences::load()
{
    values_ = {};
    pending_ = false;
    PosixFileSystem files(home_);
    if (!files.exists(file()))
        return std::nullopt;
    if (const auto bytes = files.read(file(), PlistLimits{}.maxInputBytes)) {
        auto decoded = decodePlist(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (const auto* value = std::get_if<PlistValue>(&decoded); value && value->asDictionary()) {
            values_ = *value->asDictionary();
            return std::nullopt;
        }
    }
    // Unreadable, undecodable and non-dictionary files all end here. The first free name is taken
    // (".rejected", then ".rejected-2", ".rejected-3"), so files kept aside earlier survive.
    std::filesystem::path aside = file();
    aside += ".rejected";
    for (int n = 2; files.exists(aside); ++n)
        (aside = file()) += ".rejected-" + std::to_string(n);
    return files.moveAside(file(), aside) ? std::optional(aside.filename().string()) : std::nullopt;
}

std::optional<PreferenceValue> HostGlobalPreferences::value(std::string_view key) const
{
    const PlistValue* found = values_.find(key);
    return found ? fromPlist(*found) : std::nullopt;
}

void HostGlobalPreferences::set(std::string_view key, const PreferenceValue& value)
{
    values_.set(key, toPlist(value));
    pending_ = true;
}

void HostGlobalPreferences::remove(std::string_view key)
{
    // An absent key changes nothing and must not cause a write.
    if (!values_.find(key))
        return;
    PlistDictionary kept;
    for (const PlistEntry& entry : values_.entries())
        if (entry.key != key)
            kept.append(entry.key, entry.value);
    values_ = std::move(kept);
    pending_ = true;
}

bool HostGlobalPreferences::synchronize()
{
    if (!pending_)
        return true;
    const auto encoded = encodeBinaryPlist(PlistValue::dictionary(values_));
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&encoded);
    if (!bytes)
        return false;
    PosixFileSystem files(home_);
    // The file system object lives for this call only, so the fault is handed over each time;
    // load() reads without it.
    files.setFault(writeFault_);
    if (!files.createFolders(file().parent_path())
        || !files.writeAtomically(file(), std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())))
        return false;
    pending_ = false;
    return true;
}

StatusItemSpacing HostGlobalPreferences::statusItemSpacing() const
{
    return {usable(values_.find(StatusItemSpacing::spacingKey)), usable(values_.find(StatusItemSpacing::paddingKey))};
}

}  // namespace lilanbao::virtualmac
