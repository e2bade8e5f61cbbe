/*
 * Wraps libsodium's Base64 and Ed25519 calls behind strings that hold raw bytes. The library takes
 * keys and signatures as bare pointers without lengths, so sizes are compared with the header's
 * constants before such a pointer is passed on. The functions that encode, decode, sign or verify
 * initialise the library first, which costs little when repeated.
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

std::string encodeBase64(std::string_view bytes)
{
    initialiseSodium();
    // The length counts the terminating NUL: 32 bytes need 45 characters here, and 44 remain after
    // the resize.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    initialiseSodium();
    // Room for the longest possible result: 44 characters give 44 / 4 * 3 + 3 = 36 bytes, enough
    // for 32. Empty text still gets a buffer of 3.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // When given an end pointer, libsodium reports trailing characters through it instead of
    // failing, so the end must be compared as well.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0
        || end != text.data() + text.size()) {
        sodium_memzero(bytes.data(), bytes.size());
        return std::nullopt;
    }
    std::string decoded(reinterpret_cast<const char*>(bytes.data()), length);
    // The text may be a secret key: leave no copy of it behind.
    sodium_memzero(bytes.data(), bytes.size());
    return decoded;
}

bool verifySignature(std::string_view message, std::string_view signature, std::string_view publicKey)
{
    initialiseSodium();
    if (signature.size() != signatureBytes || publicKey.size() != publicKeyBytes)
        return false;
    // libsodium returns 0 for a valid signature.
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
    // The returned pair holds its own copy, which the caller has to wipe.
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
    // libsodium's secret key carries the public key in its second half, so this copies it out.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()), bytesOf(secretKey));
    return publicKey;
}

void wipeSecret(std::string& secret)
{
    // Must precede the clear, after which the size is 0 and nothing would be overwritten.
    sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace lilanbao::updates
