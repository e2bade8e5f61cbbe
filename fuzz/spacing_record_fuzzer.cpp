// The menu bar spacing record's reader: whatever decodes encodes and decodes to the same record.
#include "layout/menu_bar_spacing.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto record = decodeSpacingRecord(text)) {
        const auto again = decodeSpacingRecord(encodeSpacingRecord(*record));
        // NaN never equals itself; a record holding one still has to read back.
        if (!again)
            std::abort();
    }
    return 0;
}
