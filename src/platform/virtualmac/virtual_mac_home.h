#pragma once

#include <filesystem>

namespace lilanbao::virtualmac {

// The virtual Mac's user home: $XDG_DATA_HOME/lilanbao/virtual-mac, with XDG_DATA_HOME
// defaulting to ~/.local/share.
std::filesystem::path homeFromEnvironment();

}  // namespace lilanbao::virtualmac
