#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::updates {

// Standard Base64 with padding. Decoding refuses anything else: whitespace, a missing or extra
// "=", and bits after the last byte that are not zero (so every byte string has one text).
std::string encodeBase64(std::string_view bytes);
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace lilanbao::updates
