#pragma once

// Reading from an already parsed JSON value, for callers inside the settings library that
// need the raw document too. Not for use outside src/settings/.
#include "settings/settings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace lilanbao::settings_document {

std::optional<Settings> read(const nlohmann::json& document);
std::variant<Settings, std::string> readExplained(const nlohmann::json& document);

}  // namespace lilanbao::settings_document

namespace lilanbao {

bool hasRetiredKeys(const nlohmann::json& document);

}  // namespace lilanbao
