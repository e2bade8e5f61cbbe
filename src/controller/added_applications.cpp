// Added applications: which running programs belong to an application the user added by hand.
#include "controller/app_controller.h"

#include "platform/bundles.h"

#include <algorithm>
#include <cctype>

namespace lilanbao {
namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The innermost enclosing application bundle: the last ".app" component followed by "Contents".
std::optional<std::filesystem::path> enclosingApplication(const std::filesystem::path& location)
{
    const std::vector<std::filesystem::path> parts(location.begin(), location.end());
    for (std::size_t i = parts.size(); i-- > 1;) {
        if (parts[i] == "Contents" && lowered(parts[i - 1].string()).ends_with(".app")) {
            std::filesystem::path enclosing;
            for (std::size_t j = 0; j < i; ++j)
                enclosing /= parts[j];
            return enclosing;
        }
    }
    return std::nullopt;
}

}  // namespace

void AppController::updateAddedAppOwners(const std::vector<RunningApplication>& running)
{
    Settings& settings = store_.value();
    std::map<std::string, std::string> owners;
    if (settings.addedApplications && !settings.addedApplications->empty()) {
        for (const RunningApplication& app : running) {
            if (!app.bundleIdentifier || !visibility_.canManage(*app.bundleIdentifier)
                || settings.addedApplications->contains(*app.bundleIdentifier) || !app.bundleURL)
                continue;
            const auto enclosing = enclosingApplication(*app.bundleURL);
            if (!enclosing)
                continue;
            const auto bundle = platform_.bundles.open(*enclosing);
            if (bundle && bundle->identifier && settings.addedApplications->contains(*bundle->identifier))
                owners[*app.bundleIdentifier] = *bundle->identifier;
        }
    }
    settings.addedAppOwners = std::move(owners);
}

}  // namespace lilanbao
