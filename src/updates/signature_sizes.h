#pragma once

#include <cstddef>

namespace lilanbao::updates {

// Ed25519 key and signature sizes, in bytes.
inline constexpr std::size_t publicKeyBytes = 32;
inline constexpr std::size_t secretKeyBytes = 64;
inline constexpr std::size_t signatureBytes = 64;

}  // namespace lilanbao::updates
