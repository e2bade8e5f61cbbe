// The virtual Mac's readers of what a person edits or leaves behind: the scenario file (what it
// accepts writes and reads back to the same text) and bookmark files.
#include "platform/virtualmac/scenario.h"
#include "platform/virtualmac/virtual_ports.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao::virtualmac;
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        (void)parseVirtualBookmark(text);
        return 0;
    }
    std::string error;
    const auto scenario = readScenario(text, &error);
    if (!scenario) {
        if (error.empty())
            std::abort();  // a refusal always says why
        return 0;
    }
    const std::string written = writeScenario(*scenario);
    const auto again = readScenario(written);
    if (!again || writeScenario(*again) != written)
        std::abort();
    return 0;
}
