/*
 * Picks the folder for the virtual Mac's files from the environment; it only builds the path and
 * creates nothing.
 */
#include "platform/virtualmac/virtual_mac_home.h"

#include <cstdlib>

namespace lilanbao::virtualmac {

std::filesystem::path homeFromEnvironment()
{
    std::filesystem::path dataHome;
    // An empty or relative XDG_DATA_HOME is passed over, and HOME decides.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        dataHome = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dataHome = std::filesystem::path(home) / ".local" / "share";
    else
        dataHome = std::filesystem::temp_directory_path();
    return dataHome / "lilanbao" / "virtual-mac";
}

}  // namespace lilanbao::virtualmac
