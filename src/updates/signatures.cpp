/*
 * Wraps libsodium's detached Ed25519 signatures for raw byte strings: it makes key pairs, signs,
 * verifies and extracts the public half of a secret key. Each of these operations initialises the
 * library itself, so callers need no set-up step. A key or signature of the wrong length gives
 * false or an empty string instead of reaching the library.
 */
#include "updates/signatures.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace lilanbao::updates {
namespace {

void initialiseSodium()
{
    // Safe to call from several threads and more than once; fails only without a random source.
    if (sodium_init() < 0)
        std::abort();
}

const unsigned char* bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

bool verifySignature(std::string_view message, std::string_view signature, std::string_view publicKey)
{
    initialiseSodium();
    // libsodium reads fixed lengths through bare pointers, so a shorter string would be read past
    // its end.
    if (signature.size() != signatureBytes || publicKey.size() != publicKeyBytes)
        return false;
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(), bytesOf(publicKey)) == 0;
}

KeyPair generateKeyPair()
{
    initialiseSodium();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    KeyPair pair{std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey),
                 std::string(reinterpret_cast<const char*>(secretKey), sizeof secretKey)};
    // Only the stack copy is wiped; `pair` still holds the key, which the caller can pass to
    // wipeSecret.
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

std::string sign(std::string_view message, std::string_view secretKey)
{
    initialiseSodium();
    if (secretKey.size() != secretKeyBytes)
        return {};
    std::string signature(signatureBytes, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytesOf(message), message.size(), bytesOf(secretKey));
    return signature;
}

std::string publicKeyForSecretKey(std::string_view secretKey)
{
    initialiseSodium();
    if (secretKey.size() != secretKeyBytes)
        return {};
    std::string publicKey(publicKeyBytes, '\0');
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), bytesOf(secretKey));
    return publicKey;
}

void wipeSecret(std::string& secret)
{
    // Zeroing comes first: after clear() the size is 0 and nothing would be overwritten.
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace lilanbao::updates
