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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

int keygen(const std::string& file)
{
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0) {
        std::cerr << "refusing to overwrite " << file << "\n";
        return 1;
    }
    KeyPair pair = generateKeyPair();
    std::string encoded = encodeBase64(pair.secretKey) + "\n";
    wipeSecret(pair.secretKey);
    // The secret is readable by its owner alone from the first byte on. It goes into a new
    // temporary file (a leftover or a link at that name is refused, not followed), and is linked
    // to its name only if nothing took that name meanwhile.
    const std::string temporary = file + ".tmp";
    const bool written = writeNewFile(temporary, encoded, 0600);
    wipeSecret(encoded);
    if (!written) {
        std::cerr << "cannot create " << temporary << " (remove it if it is left from an earlier run)\n";
        return 1;
    }
    const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    ::unlink(temporary.c_str());
    if (!linked) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
    }
    std::cout << encodeBase64(pair.publicKey) << "\n";
    return 0;
}

// The secret key held in memory only while it is needed.
struct SecretKey {
    std::string bytes;
    SecretKey() = default;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    ~SecretKey() { wipeSecret(bytes); }
};

bool readSecretKey(const std::string& file, SecretKey& key)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077))
        std::cerr << "warning: " << file << " can be read by others; chmod 600 it\n";
    auto text = readFile(file);
    if (!text)
        return false;
    std::string_view encoded(*text);
    while (!encoded.empty() && (encoded.back() == '\n' || encoded.back() == '\r' || encoded.back() == ' '))
        encoded.remove_suffix(1);
    auto decoded = decodeBase64(encoded);
    wipeSecret(*text);
    if (!decoded || decoded->size() != secretKeyBytes) {
        if (decoded)
            wipeSecret(*decoded);
        return false;
    }
    key.bytes = std::move(*decoded);
    return true;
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
        if (const auto problem = unverifiedFeedProblem(*existing, publicKeyForSecretKey(key.bytes))) {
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
    item.archiveSignature = encodeBase64(sign(*archive, key.bytes));

    items.insert(items.begin(), item);
    if (!writeFile(feedPath, signFeed(writeAppcast("理栏宝", items, published), key.bytes))) {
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
