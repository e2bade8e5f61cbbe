// What the organizer reads from its update helper, and the helper from the organizer: a byte
// stream cut into messages, each read as a report and as a request. Whatever reads re-encodes to
// a message that reads as the same thing.
#include "updates/helper_protocol.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace lilanbao::updates::helper_protocol;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // As a stream, in chunks of a size the first byte picks; and the whole input as one message.
    const std::size_t chunk = size ? data[0] % 64 + 1 : 1;
    MessageReader reader;
    std::vector<std::string> messages{std::string(input)};
    for (std::size_t at = 0; at < input.size() && reader.append(input.substr(at, chunk)); at += chunk)
        while (auto message = reader.next())
            messages.push_back(*message);
    for (const auto& message : messages) {
        if (const auto report = decodeReport(message)) {
            const std::string again = encode(*report);
            MessageReader back;
            if (!back.append(again))
                std::abort();
            const auto whole = back.next();
            // Text that is not UTF-8 comes back replaced, so only a second round must be exact.
            const auto decoded = whole ? decodeReport(*whole) : std::nullopt;
            if (!decoded || encode(*decoded) != again)
                std::abort();
        }
        if (const auto request = decodeRequest(message)) {
            const std::string again = encode(*request);
            const auto decoded = decodeRequest(std::string_view(again).substr(headerBytes));
            if (!decoded || encode(*decoded) != again)
                std::abort();
        }
    }
    return 0;
}
