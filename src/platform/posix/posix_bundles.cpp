#include "platform/posix/posix_bundles.h"

#include "platform/posix/posix_file_system.h"
#include "plist/plist_codec.h"

#include <unistd.h>

namespace lilanbao {
namespace {

// A real information file is a few kilobytes; a bundle the user drops in is outside input.
constexpr std::size_t maximumInfoBytes = std::size_t{4} << 20;

}  // namespace

std::optional<Bundle> PosixBundles::open(const std::filesystem::path& url) const
{
    const auto read = readRegularFile(url / "Contents" / "Info.plist", maximumInfoBytes);
    const auto* infoBytes = std::get_if<std::string>(&read);
    if (!infoBytes)
        return std::nullopt;
    auto decoded = decodePlist(std::span(reinterpret_cast<const std::uint8_t*>(infoBytes->data()), infoBytes->size()));
    const auto* root = std::get_if<PlistValue>(&decoded);
    if (!root || !root->asDictionary())
        return std::nullopt;

    Bundle bundle;
    bundle.url = url;
    for (const PlistEntry& entry : root->asDictionary()->entries()) {
        const PlistValue& value = entry.value;
        if (const auto* text = value.asString())
            bundle.info.emplace(entry.key, *text);
        else if (const auto* flag = value.asBoolean())
            bundle.info.emplace(entry.key, *flag);
        else if (const auto* integer = value.asInteger(); integer && !integer->isUnsigned)
            bundle.info.emplace(entry.key, integer->signedValue());
        else if (const auto* real = value.asReal())
            bundle.info.emplace(entry.key, *real);
    }
    bundle.identifier = bundle.infoText("CFBundleIdentifier");
    if (const auto executable = bundle.infoText("CFBundleExecutable"); executable && !executable->empty()) {
        const auto path = url / "Contents" / "MacOS" / *executable;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            bundle.executableURL = path;
            bundle.executableRunnable = ::access(path.c_str(), X_OK) == 0;
        }
    }
    return bundle;
}

}  // namespace lilanbao
