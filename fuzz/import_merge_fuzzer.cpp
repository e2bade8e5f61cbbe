// An imported configuration merged into live settings: a merge that passes the checks gives
// settings that save and read back equal, with the active profile among the profiles.
#include "layout/configuration_transfer.h"
#include "settings/settings_document.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao;
    const auto imported = settings_document::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!imported)
        return 0;
    static const Settings live = *settings_document::read(
        R"({"activeID":"L","profiles":[{"id":"L","name":"默认配置","sections":{"com.a":"收纳","com.b":"隐藏"}}]})");
    const auto merged = mergedImport(*imported, live, [](std::string_view bundle) { return !bundle.starts_with("com.apple."); });
    if (!merged)
        return 0;
    if (std::none_of(merged->profiles.begin(), merged->profiles.end(), [&](const auto& p) { return p.id == merged->activeID; }))
        std::abort();
    auto saved = settings_document::read(settings_document::write(*merged));
    if (!saved)
        std::abort();
    saved->version = merged->version;  // always written as the current version
    if (!(*saved == *merged))
        std::abort();
    return 0;
}
