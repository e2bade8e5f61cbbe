#pragma once

#include "settings/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lilanbao::settings_document {

// Reads a settings document. Absent when the document cannot be read: bad JSON, a required
// field missing, a value of the wrong type, or a "url" that is not a URL. A broken "additions"
// or profile "organization" value only drops that value. Legacy "layoutOrder" entries are merged
// into collectedOrder; section values are left as stored.
std::optional<Settings> read(std::string_view text);
// The same, with a reason for the user when the document cannot be read ("缺少“activeID”",
// "不是有效的 JSON（第 12 字节附近）", "文件过大"). Text larger than the JSON bounds, or nested
// deeper, is refused before it is parsed.
std::variant<Settings, std::string> readExplained(std::string_view text);

// Writes the document as compact JSON in field order. Absent fields are omitted; run-time
// state and read-only legacy fields are never written.
std::string write(const Settings& settings);

// Whether a text can be read as a URL (the form stored for file locations).
bool isReadableURL(std::string_view text);

}  // namespace lilanbao::settings_document
