#pragma once

#include "updates/bundle_installer.h"

#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::updates {

// Extracts a verified archive into `installer`'s staging folder and checks that it holds a
// bundle of `expectedVersion` with its executable. Returns why not; nothing is left staged then.
std::optional<std::string> stageUpdate(const BundleInstaller& installer, std::string_view archive, const std::string& expectedVersion);

}  // namespace lilanbao::updates
