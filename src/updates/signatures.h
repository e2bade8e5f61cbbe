#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::updates {

// Ed25519 key and signature sizes, in bytes.
inline constexpr std::size_t publicKeyBytes = 32;
inline constexpr std::size_t secretKeyBytes = 64;
inline constexpr std::size_t signatureBytes = 64;

// Standard Base64 with padding. Decoding refuses anything else (including whitespace).
std::string encodeBase64(std::string_view bytes);
std::optional<std::string> decodeBase64(std::string_view text);

// True when `signature` (raw bytes) is `publicKey`'s Ed25519 signature of `message`.
bool verifySignature(std::string_view message, std::string_view signature, std::string_view publicKey);

struct KeyPair {
    std::string publicKey;  // raw, publicKeyBytes
    std::string secretKey;  // raw, secretKeyBytes
};
KeyPair generateKeyPair();
// The detached Ed25519 signature (raw bytes); empty when the key has the wrong size.
std::string sign(std::string_view message, std::string_view secretKey);
// The public half of a raw secret key; empty when the key has the wrong size.
std::string publicKeyForSecretKey(std::string_view secretKey);
// Overwrites the bytes of a secret (raw or encoded) in memory with zeros, in a way the compiler
// cannot leave out, and empties it.
void wipeSecret(std::string& secret);

}  // namespace lilanbao::updates
