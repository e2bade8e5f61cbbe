// lilanbao-publish: makes the release signing key, and publishes a bundle as a signed update.
//
//   lilanbao-publish keygen <secret-key-file>
//       Writes a new secret key (Base64, readable by its owner only) and prints the public key
//       to put into the build (-DLILANBAO_UPDATE_PUBLIC_KEY=…).
//   lilanbao-publish release <secret-key-file> <bundle> <download-folder-url> <site-folder>
//                            [--notes <file>] [--minimum-system <version>]
//       Archives the bundle into <site-folder>, signs it, and adds it to the signed feed
//       <site-folder>/appcast.xml (replacing an item of the same version).

#include "platform/posix/posix_bundles.h"
#include "updates/appcast.h"
#include "updates/bundle_archive.h"
#include "updates/signatures.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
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

bool writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        if (!stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return false;
    }
    return ::chmod(temporary.c_str(), mode) == 0 && std::rename(temporary.c_str(), path.c_str()) == 0;
}

int keygen(const std::string& file)
{
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0) {
        std::cerr << "refusing to overwrite " << file << "\n";
        return 1;
    }
    const KeyPair pair = generateKeyPair();
    if (!writeFile(file, encodeBase64(pair.secretKey) + "\n", 0600)) {
        std::cerr << "cannot write " << file << "\n";
        return 1;
    }
    std::cout << encodeBase64(pair.publicKey) << "\n";
    return 0;
}

std::optional<std::string> secretKey(const std::string& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && (info.st_mode & 077))
        std::cerr << "warning: " << file << " can be read by others; chmod 600 it\n";
    auto text = readFile(file);
    if (!text)
        return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r' || text->back() == ' '))
        text->pop_back();
    auto key = decodeBase64(*text);
    if (!key || key->size() != secretKeyBytes)
        return std::nullopt;
    return key;
}

int release(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 4)
        return usage();
    const auto key = secretKey(arguments[0]);
    if (!key) {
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
    std::string error;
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
    item.archiveSignature = encodeBase64(sign(*archive, *key));

    std::vector<AppcastItem> items;
    const std::string feedPath = site + "/appcast.xml";
    if (const auto existing = readFile(feedPath)) {
        const auto signedFeed = splitSignedFeed(*existing);
        const auto read = readAppcast(signedFeed ? signedFeed->body : *existing, &error);
        if (!read) {
            std::cerr << feedPath << " cannot be read: " << error << "\n";
            return 1;
        }
        for (const auto& old : *read)
            if (old.version != item.version)
                items.push_back(old);
    }
    items.insert(items.begin(), item);
    if (!writeFile(feedPath, signFeed(writeAppcast("理栏宝", items), *key))) {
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
