#pragma once

#include "updates/base64.h"
#include "updates/signature_sizes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lilanbao::updates {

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
