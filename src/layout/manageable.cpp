/*
 * Decides from the identifier's text alone whether an application may be switched off; an empty
 * own identifier falls back to the built-in one.
 */
#include "layout/manageable.h"

namespace lilanbao {

bool canManage(std::string_view bundleID, std::string_view ownBundleID)
{
    if (ownBundleID.empty())
        ownBundleID = builtInBundleIdentifier;
    return !bundleID.empty() && bundleID != ownBundleID && !bundleID.starts_with("com.apple.") && !bundleID.starts_with("pid:")
        && bundleID.find('|') == std::string_view::npos;
}

}  // namespace lilanbao
