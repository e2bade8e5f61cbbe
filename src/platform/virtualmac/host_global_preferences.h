#pragma once

#include "platform/posix/posix_file_system.h"
#include "platform/preferences.h"
#include "plist/plist_value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::virtualmac {

// The two per-host global preferences an application reads when it starts to lay out its status
// items, in points. `spacing` is the distance from one item's content to the next one's, the
// room each item takes beyond its content; `padding` is how far the item's frame (its highlight,
// what a click hits and accessibility reports) reaches beyond its content, at most the spacing.
// A scenario's item `width` is its frame at the defaults, so the defaults reproduce the layout a
// session without these keys has: items edge to edge, each as wide as the scenario says.
struct StatusItemSpacing {
    static constexpr std::string_view spacingKey = "NSStatusItemSpacing";
    static constexpr std::string_view paddingKey = "NSStatusItemSelectionPadding";
    static constexpr double defaultValue = 16;
    // Values outside this range, or not numbers, are not used: the default stands.
    static constexpr double lowest = 0;
    static constexpr double highest = 32;

    double spacing = defaultValue;
    double padding = defaultValue;

    // An item `width` points wide at the defaults: the room it takes in the bar and its frame
    // (never under a point).
    double slotWidth(double width) const;
    double frameWidth(double width) const;
    friend bool operator==(const StatusItemSpacing&, const StatusItemSpacing&) = default;
};

// The per-host global domain as the system keeps it for one user: a property list in
// `Library/Preferences/ByHost`, named for the computer. A value set or removed is seen at once by
// what reads the domain (an application starting); `synchronize()` writes the file. Keys the
// program does not know are kept as they were read. Not thread-safe: the session calls it under
// its lock.
class HostGlobalPreferences {
public:
    explicit HostGlobalPreferences(std::filesystem::path home);

    std::filesystem::path file() const;
    // At the start of a session: reads the file. One that cannot be read is kept aside and an
    // empty domain takes its place; returns the name it was kept under.
    std::optional<std::string> load();

    std::optional<PreferenceValue> value(std::string_view key) const;
    void set(std::string_view key, const PreferenceValue& value);
    void remove(std::string_view key);
    // Writes the file when something changed since it was last written; false when that failed
    // (the change stays pending and is written at the next synchronize).
    bool synchronize();
    // Makes the writes fail at a chosen step, as a full or read-only disk would.
    void setWriteFault(PosixFileSystem::Fault fault) { writeFault_ = std::move(fault); }

    // What an application starting now reads.
    StatusItemSpacing statusItemSpacing() const;

private:
    std::filesystem::path home_;
    PlistDictionary values_;
    bool pending_ = false;
    PosixFileSystem::Fault writeFault_;
};

}  // namespace lilanbao::virtualmac
