#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lilanbao {

// The text of the standardized "file" URL of an absolute path, as the system writes executable
// locations: "." and empty components dropped, ".." resolved (never above the root), every byte
// outside the characters a URL path allows percent-encoded, "file://" in front. A trailing slash
// is kept. Absent for a path that is not absolute.
std::optional<std::string> standardizedFileURL(std::string_view absolutePath);

}  // namespace lilanbao
