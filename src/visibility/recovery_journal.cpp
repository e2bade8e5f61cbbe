#include "visibility/recovery_journal.h"

#include <nlohmann/json.hpp>

namespace lilanbao::recovery_journal {

std::optional<std::set<std::string>> decode(std::string_view json)
{
    const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    std::set<std::string> bundles;
    for (const auto& element : document) {
        if (!element.is_string())
            return std::nullopt;
        bundles.insert(element.get<std::string>());
    }
    return bundles;
}

std::string encode(const std::set<std::string>& bundles)
{
    return nlohmann::json(bundles).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace lilanbao::recovery_journal
