// Everything the updater reads from the network or its own state file: the signed feed, update
// archives and updates.json. The first byte picks the reader.
#include "updates/appcast.h"
#include "updates/bundle_archive.h"
#include "updates/update_selection.h"
#include "updates/update_state.h"
#include "updates/version_order.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace lilanbao::updates;
    switch (data[0] % 3) {
    case 0: {
        const auto split = splitSignedFeed(input);
        const auto items = readAppcast(split ? std::string_view(split->body) : input);
        if (items) {
            // Whatever was read, a choice never picks an item that is not newer.
            const UpdateChoice choice = chooseUpdate(*items, "100", "14");
            if (choice.update && compareVersions(choice.update->version, "100") <= 0)
                std::abort();
            // What is written back reads as the same items (line ends in the notes aside: the XML
            // reader turns every CR into LF, as XML asks).
            const auto again = readAppcast(writeAppcast("t", *items));
            if (!again || again->size() != items->size())
                std::abort();
            for (std::size_t i = 0; i < items->size(); ++i) {
                AppcastItem a = (*items)[i];
                AppcastItem b = (*again)[i];
                a.releaseNotes = b.releaseNotes = "";
                if (a != b)
                    std::abort();
            }
        }
        break;
    }
    case 1:
        (void)archiveProblem(input);
        break;
    default: {
        // What reads as a state is written back as a text that reads as the same state; what
        // reads as no state is left alone by the updater, so it has nothing to round-trip.
        if (const auto state = parseUpdateState(input)) {
            const auto again = parseUpdateState(formatUpdateState(*state));
            if (!again || *again != *state)
                std::abort();
        }
        break;
    }
    }
    return 0;
}
