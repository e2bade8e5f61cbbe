#pragma once

#include <string_view>

namespace lilanbao::updates {

// Compares dotted versions segment by segment as numbers ("1.10" > "1.9", "1.0" == "1").
// A segment's leading digits count; a segment without digits counts as 0. Returns <0, 0 or >0.
int compareVersions(std::string_view left, std::string_view right);

}  // namespace lilanbao::updates
