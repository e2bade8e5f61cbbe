// The settings document reader: whatever it accepts, writing it and reading it back gives an
// equal document (apart from the version number, which is always written as the current one).
#include "settings/settings_document.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = settings_document::read(text);
    if (!settings)
        return 0;
    auto again = settings_document::read(settings_document::write(*settings));
    if (!again || again->version != 1)
        std::abort();
    again->version = settings->version;
    if (!(*again == *settings))
        std::abort();
    return 0;
}
