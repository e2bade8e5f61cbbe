#pragma once

#include <string_view>

namespace lilanbao {

// Whether `text` is UTF-8 without NUL, overlong forms or surrogates: what the property list
// formats can carry and read back unchanged. Internal to the property list library.
bool isPlistText(std::string_view text);

}  // namespace lilanbao
