#include "platform/posix/posix_bundles.h"

#include "plist/plist_codec.h"

#include <fstream>
#include <iterator>

namespace lilanbao {

std::optional<Bundle> PosixBundles::open(const std::filesystem::path& url) const
{
    std::error_code error;
    const auto infoFile = url / "Contents" / "Info.plist";
    if (!std::filesystem::is_regular_file(infoFile, error))
        return std::nullopt;
    std::ifstream stream(infoFile, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    auto decoded = decodePlist(bytes);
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
        if (std::filesystem::is_regular_file(path, error))
            bundle.executableURL = path;
    }
    return bundle;
}

}  // namespace lilanbao
