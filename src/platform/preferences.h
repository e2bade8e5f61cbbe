#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lilanbao {

using PreferenceData = std::vector<std::uint8_t>;
using PreferenceValue = std::variant<PreferenceData, std::string, std::int64_t, double, bool>;

// A preference suite opened for writing (the user-defaults object for one domain).
class PreferenceSuite {
public:
    virtual ~PreferenceSuite() = default;
    // Points the suite at a group container folder; false when the suite does not answer.
    virtual bool setContainer(const std::filesystem::path& containerFolder) = 0;
    virtual void setValue(std::string_view key, const PreferenceValue& value) = 0;
    virtual bool synchronize() = 0;
};

// The container preference functions that are found at run time, and the preference suite.
// Every result that may be missing is absent rather than an error.
class Preferences {
public:
    virtual ~Preferences() = default;

    // Both private container functions were found.
    virtual bool containerFunctionsFound() const = 0;
    // The suite class answers the container selector.
    virtual bool suiteAnswersSetContainer() const = 0;

    virtual std::optional<PreferenceValue> copyAppValueWithContainer(std::string_view key, std::string_view domain,
                                                                     std::string_view containerPath) = 0;
    virtual bool appSynchronizeWithContainer(std::string_view domain, std::string_view containerPath) = 0;

    virtual std::unique_ptr<PreferenceSuite> makeSuite(std::string_view domain) = 0;

    // The per-host global domain (`defaults -currentHost … -globalDomain`): preferences every
    // application of this user reads on this computer only, such as the menu bar's status item
    // spacing. Applications read them when they start. A value set or removed is seen by
    // applications started from then on; `synchronizeCurrentHostGlobals` writes it to disk and
    // says whether that worked, so a change is only certain once it answered true.
    virtual std::optional<PreferenceValue> currentHostGlobalValue(std::string_view key) = 0;
    virtual void setCurrentHostGlobalValue(std::string_view key, const PreferenceValue& value) = 0;
    virtual void removeCurrentHostGlobalValue(std::string_view key) = 0;
    virtual bool synchronizeCurrentHostGlobals() = 0;
};

}  // namespace lilanbao
