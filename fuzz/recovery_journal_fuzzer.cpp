// The recovery journal reader: what decodes encodes and decodes to the same set; what does not
// decode still yields its legible identifiers without failing.
#include "visibility/recovery_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bundles = recovery_journal::decode(text)) {
        if (recovery_journal::decode(recovery_journal::encode(*bundles)) != bundles)
            std::abort();
    } else {
        (void)recovery_journal::legibleIdentifiers(text);
    }
    return 0;
}
