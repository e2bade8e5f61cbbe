// lilanbao-publish: makes the release signing key, and publishes a bundle as a signed update.
//
//   lilanbao-publish keygen <secret-key-file>
//       Writes a new secret key (Base64, readable by its owner only) and prints the public key
//       to put into the build (-DLILANBAO_UPDATE_PUBLIC_KEY=…).
//   lilanbao-publish release <secret-key-file> <bundle> <download-folder-url> <site-folder>
//                            [--notes <file>] [--minimum-system <version>]
//       Archives the bundle into <site-folder>, signs it, and adds it to the signed feed
//       <site-folder>/appcast.xml (replacing an item of the same version). An existing feed must
//       carry a signature of this same key; anything else there is refused, not re-signed.

#include "platform/posix/posix_bundles.h"
#include "updates/appcast.h"
#include "updates/bundle_archive.h"
#include "updates/signatures.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace lilanbao;
using namespace lilanbao::updates;

int usage()
{
    std::cerr << "usage: lilanbao-publish keygen <secret-key-file>\n"
                 "       lilanbao-publish release <secret-key-file> <bundle> <download-folder-url> <site-folder>\n"
                 "                                [--notes <file>] [--minimum-system <version>]\n";
    return 2;
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Creates `path`, which must not exist yet, not even as a link, with exactly `mode`, and writes
// `bytes` to disk. Nothing is ever written through a link someone placed at that name.
bool writeNewFile(const std::string& path, std::string_view bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0600);
    if (fd < 0)
        return false;
    bool written = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        done += written ? static_cast<std::size_t>(count) : 0;
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written)
        ::unlink(path.c_str());
    return written;
}

// Replaces `path` atomically: a fresh temporary file beside it (a stale one, or a link, at that
// name is removed first, never followed), then a rename.
bool writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    const std::string temporary = path + ".tmp";
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        return false;
    if (!writeNewFile(temporary, bytes, mode))
        return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Secrets live in memory libsodium guards (kept out of swap and core dumps, fenced by guard pages)
// at a fixed size, never in strings or stream buffers that grow and leave copies behind; freeing
// zeroes it.
class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size)
        // Guarded memory is laid out by page, which libsodium learns when it starts.
        : bytes_(sodium_init() >= 0 ? static_cast<unsigned char*>(sodium_malloc(size)) : nullptr)
        , size_(bytes_ ? size : 0)
    {
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes()
    {
        if (bytes_)
            sodium_free(bytes_);
    }
    unsigned char* data() { return bytes_; }
    std::size_t size() const { return size_; }
    std::string_view view(std::size_t length) const { return {reinterpret_cast<const char*>(bytes_), std::min(length, size_)}; }

private:
    unsigned char* bytes_;
    std::size_t size_;
};

// The key file: the Base64 of the secret key and a line end. Anything longer is not one.
constexpr std::size_t maximumKeyFileBytes = 256;

int keygen(const std::string& file)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0) {
        std::cerr << "refusing to overwrite " << file << "\n";
        return 1;
    }
    GuardedBytes publicKey(crypto_sign_PUBLICKEYBYTES);
    GuardedBytes secretKey(crypto_sign_SECRETKEYBYTES);
    GuardedBytes encoded(sodium_base64_ENCODED_LEN(crypto_sign_SECRETKEYBYTES, sodium_base64_VARIANT_ORIGINAL) + 1);
    if (!publicKey.data() || !secretKey.data() || !encoded.data()) {
        std::cerr << "cannot set up memory for the key\n";
        return 1;
    }
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    sodium_bin2base64(reinterpret_cast<char*>(encoded.data()), encoded.size(), secretKey.data(), secretKey.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(encoded.data()));
    encoded.data()[length] = '\n';  // over the terminator: the file ends with a line end
    // The secret is readable by its owner alone from the first byte on. It goes into a new
    // temporary file (a leftover or a link at that name is refused, not followed), and is linked
    // to its name only if nothing took that name meanwhile.
    const std::string temporary = file + ".tmp";
    if (!writeNewFile(temporary, encoded.view(length + 1), 0600)) {
        std::cerr << "cannot create " << temporary << " (remove it if it is left from an earlier run)\n";
        return 1;
    }
    const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (!linked) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
    }
    std::cout << encodeBase64(publicKey.view(publicKey.size())) << "\n";
    return 0;
}

// The secret key held in guarded memory only while it is needed.
struct SecretKey {
    GuardedBytes bytes{secretKeyBytes};
    std::string_view view() const { return bytes.view(secretKeyBytes); }
};

bool readSecretKey(const std::string& file, SecretKey& key)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077))
        std::cerr << "warning: " << file << " can be read by others; chmod 600 it\n";
    // One byte more than a key file holds, to tell a longer file from a full one.
    GuardedBytes text(maximumKeyFileBytes + 1);
    std::size_t length = 0;
    bool readable = text.data() && key.bytes.data();
    while (readable && length < text.size()) {
        const ssize_t count = ::read(fd, text.data() + length, text.size() - length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            readable = count == 0;
            break;
        }
        length += static_cast<std::size_t>(count);
    }
    ::close(fd);
    if (!readable || length > maximumKeyFileBytes)
        return false;
    while (length > 0 && (text.data()[length - 1] == '\n' || text.data()[length - 1] == '\r' || text.data()[length - 1] == ' '))
        --length;
    std::size_t decoded = 0;
    const char* end = nullptr;
    return sodium_base642bin(key.bytes.data(), key.bytes.size(), reinterpret_cast<const char*>(text.data()), length, nullptr, &decoded,
                             &end, sodium_base64_VARIANT_ORIGINAL)
        == 0
        && decoded == secretKeyBytes && end == reinterpret_cast<const char*>(text.data()) + length;
}

// The feed already on the site, when it is signed by the release key; else why not.
std::optional<std::string> unverifiedFeedProblem(const std::string& text, const std::string& publicKey)
{
    const auto signedFeed = splitSignedFeed(text);
    if (!signedFeed)
        return "it is not signed";
    const auto signature = decodeBase64(signedFeed->signature);
    if (!signature || !verifySignature(signedFeed->body, *signature, publicKey))
        return "its signature is not one of this release key";
    return std::nullopt;
}

int release(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 4)
        return usage();
    SecretKey key;
    if (!readSecretKey(arguments[0], key)) {
        std::cerr << "cannot read a secret key from " << arguments[0] << "\n";
        return 1;
    }
    const std::string bundlePath = arguments[1];
    std::string downloadFolder = arguments[2];
    const std::string site = arguments[3];
    if (downloadFolder.rfind("https://", 0) != 0) {
        std::cerr << "the download folder must be an https address\n";
        return 1;
    }
    if (downloadFolder.back() != '/')
        downloadFolder += '/';
    AppcastItem item;
    for (std::size_t i = 4; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--notes") {
            const auto notes = readFile(arguments[i + 1]);
            if (!notes) {
                std::cerr << "cannot read " << arguments[i + 1] << "\n";
                return 1;
            }
            item.releaseNotes = *notes;
        } else if (arguments[i] == "--minimum-system") {
            item.minimumSystemVersion = arguments[i + 1];
        } else {
            return usage();
        }
    }

    const auto bundle = PosixBundles().open(bundlePath);
    if (!bundle || !bundle->infoText("CFBundleVersion") || !bundle->executableURL) {
        std::cerr << bundlePath << " is no bundle with a version and an executable\n";
        return 1;
    }
    item.version = *bundle->infoText("CFBundleVersion");
    item.shortVersion = bundle->infoText("CFBundleShortVersionString").value_or(item.version);
    item.title = "理栏宝 " + item.shortVersion;
    // Whoever can write the site folder must not get their items signed with the release key:
    // the feed there is added to only when this key signed it, byte for byte.
    std::string error;
    std::vector<AppcastItem> items;
    // Clients refuse a feed published before one they accepted: the time only ever goes forward,
    // even when this machine's clock is behind the one that published last.
    std::int64_t published = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string feedPath = site + "/appcast.xml";
    if (const auto existing = readFile(feedPath)) {
        if (const auto problem = unverifiedFeedProblem(*existing, publicKeyForSecretKey(key.view()))) {
            std::cerr << "refusing to add to " << feedPath << ": " << *problem << "\n";
            return 1;
        }
        const auto read = readFeed(splitSignedFeed(*existing)->body, &error);
        if (!read) {
            std::cerr << feedPath << " cannot be read: " << error << "\n";
            return 1;
        }
        for (const auto& old : read->items)
            if (old.version != item.version)
                items.push_back(old);
        if (read->published)
            published = std::max(published, *read->published + 1);
    }

    const auto archive = archiveBundle(bundlePath, &error);
    if (!archive) {
        std::cerr << error << "\n";
        return 1;
    }
    if (const auto problem = archiveProblem(*archive)) {
        std::cerr << "the bundle cannot be published: " << *problem << "\n";
        return 1;
    }
    const std::string archiveName = "lilanbao-" + item.shortVersion + "-" + item.version + ".tar";
    if (!writeFile(site + "/" + archiveName, *archive)) {
        std::cerr << "cannot write the archive into " << site << "\n";
        return 1;
    }
    item.archiveURL = downloadFolder + archiveName;
    item.archiveLength = archive->size();
    item.archiveSignature = encodeBase64(sign(*archive, key.view()));

    items.insert(items.begin(), item);
    if (!writeFile(feedPath, signFeed(writeAppcast("理栏宝", items, published), key.view()))) {
        std::cerr << "cannot write " << feedPath << "\n";
        return 1;
    }
    std::cout << "published " << item.title << " (" << item.version << "): " << item.archiveURL << ", " << item.archiveLength << " bytes\n";
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "keygen")
        return keygen(arguments[1]);
    if (!arguments.empty() && arguments[0] == "release")
        return release(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    return usage();
}
