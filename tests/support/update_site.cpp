/*
 * Runs a local HTTPS server for update tests and builds what it serves: signed feeds, archives,
 * tars and application bundles. The constructor makes certificates with openssl, starts a Python
 * server as a child process and learns its ports from files that the server writes. After that the
 * two sides share only the site folder: the test drops content and JSON answer tables into it, and
 * reads request counts back from log files there. An archive is published first, and the item this
 * returns then goes into a feed. The free functions at the end need no running site.
 */
#include "support/update_site.h"

#include "updates/information_keys.h"

#include <archive.h>
#include <archive_entry.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace lilanbao::testing {
namespace {

// Goes through the shell, so paths inside `command` must already be quoted. All output is
// discarded, and the exception carries the full command so that it can be repeated by hand.
void run(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Single quotes keep spaces and `$` literal in the shell; the path itself must therefore contain
// no single quote.
std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

}  // namespace

// `folder_` is declared before the other members, so its path is ready when `root_` and `ca_` are
// derived from it. The certificate files must exist before the server starts, because their paths
// are passed on its command line.
UpdateSite::UpdateSite()
    : root_(folder_.path() / "site")
    , ca_(folder_.path() / "ca.pem")
    , key_(updates::generateKeyPair())
{
    std::filesystem::create_directories(root_);
    const auto dir = folder_.path();
    // A throw-away authority and a certificate for 127.0.0.1 signed by it.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=lilanbao test authority'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
        " -keyout "
        + quoted(dir / "ca.key") + " -out " + quoted(ca_));
    // The server gets its own key and a signing request; the authority's certificate is not used
    // to serve.
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' -keyout " + quoted(dir / "server.key")
        + " -out " + quoted(dir / "server.csr"));
    // Clients check an IP address against subjectAltName, so the address has to be there as well
    // as in the common name.
    writeFile(dir / "server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // The extensions come in through -extfile, because this openssl command does not by default
    // take them from the request.
    run("openssl x509 -req -days 2 -in " + quoted(dir / "server.csr") + " -CA " + quoted(ca_) + " -CAkey " + quoted(dir / "ca.key")
        + " -CAcreateserial -extfile " + quoted(dir / "server.ext") + " -out " + quoted(dir / "server.pem"));
    const auto portFile = dir / "port";
    const auto silentPortFile = dir / "silent-port";
    server_ = std::make_unique<ChildProcess>("/usr/bin/env",
                                             std::vector<std::string>{"python3", LILANBAO_HTTPS_SERVER, "--root", root_.string(), "--cert",
                                                                      (dir / "server.pem").string(), "--key", (dir / "server.key").string(),
                                                                      "--port-file", portFile.string(), "--silent-port-file",
                                                                      silentPortFile.string()},
                                             std::vector<std::string>{});
    // Only the main port file is waited for, so the server has to have written the silent port
    // file by the time this one appears. Both are parsed right after.
    if (!waitFor([&] { return std::filesystem::exists(portFile); }, *server_, 20))
        throw std::runtime_error("the test HTTPS server did not start: " + server_->standardError());
    port_ = std::stoi(readFile(portFile));
    silentPort_ = std::stoi(readFile(silentPortFile));
}

// Stops the server before the members go, giving it up to five seconds to exit. `server_` is
// declared after `folder_`, so it is also destroyed before the folder it serves from.
UpdateSite::~UpdateSite()
{
    server_->signal(SIGTERM);
    server_->wait(std::chrono::seconds(5));
}

std::string UpdateSite::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// Uses the same port as url(), so the two addresses differ in the scheme alone.
std::string UpdateSite::httpURL(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string UpdateSite::silentURL(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(silentPort_) + "/" + path;
}

// Parent folders are made as needed. `path` must be relative, since joining an absolute one would
// discard `root_`.
void UpdateSite::put(const std::string& path, const std::string& bytes) const
{
    std::filesystem::create_directories((root_ / path).parent_path());
    writeFile(root_ / path, bytes);
}

void UpdateSite::putFeed(const std::vector<updates::AppcastItem>& items, std::optional<std::int64_t> published) const
{
    putSignedFeed(items, key_.secretKey, published);
}

// The signature is made over the finished XML, so the items must be complete before this call.
// Each call replaces the previous feed, as the file name is fixed.
void UpdateSite::putSignedFeed(const std::vector<updates::AppcastItem>& items, const std::string& secretKey,
                               std::optional<std::int64_t> published) const
{
    put("appcast.xml", updates::signFeed(updates::writeAppcast("理栏宝", items, published), secretKey));
}

// Length and signature are taken from the same bytes that are stored. Putting other bytes under
// `path` later leaves the returned item describing the old ones. The item is not in any feed until
// it is passed to putFeed or putSignedFeed.
updates::AppcastItem UpdateSite::putArchive(const std::string& path, const std::string& archive, const std::string& version,
                                            const std::string& shortVersion) const
{
    put(path, archive);
    updates::AppcastItem item;
    item.title = "理栏宝 " + shortVersion;
    item.version = version;
    item.shortVersion = shortVersion;
    item.releaseNotes = "· 修复了收纳栏在多显示器下的位置\n· 更快的启动";
    item.archiveURL = url(path);
    item.archiveLength = archive.size();
    item.archiveSignature = updates::encodeBase64(updates::sign(archive, key_.secretKey));
    return item;
}

// Adds one answer to a table the server reads at every request.
void UpdateSite::setAnswer(const char* table, const std::string& path, const nlohmann::json& value) const
{
    // Existing entries are read back first so that answers for other paths survive; a second
    // answer for the same path replaces the first.
    auto entries = nlohmann::json::object();
    const auto file = root_ / table;
    if (std::filesystem::exists(file))
        entries = nlohmann::json::parse(readFile(file));
    // Keys carry the leading slash that callers leave out: "a.zip" is stored as "/a.zip".
    entries["/" + path] = value;
    writeFile(file, entries.dump());
}

void UpdateSite::redirect(const std::string& path, const std::string& location) const
{
    setAnswer("_redirects.json", path, location);
}

void UpdateSite::truncate(const std::string& path, std::size_t bytes) const
{
    setAnswer("_truncate.json", path, bytes);
}

void UpdateSite::delay(const std::string& path, double seconds) const
{
    setAnswer("_delay.json", path, seconds);
}

void UpdateSite::trickle(const std::string& path, double seconds) const
{
    setAnswer("_trickle.json", path, seconds);
}

namespace {

// Counts lines equal to `line` as a whole, so "/a.zip" does not count "/a.zip.sig". A log that
// does not exist yet counts as 0.
int countLines(const std::filesystem::path& log, const std::string& line)
{
    if (!std::filesystem::exists(log))
        return 0;
    std::ifstream stream(log);
    int count = 0;
    for (std::string read; std::getline(stream, read);)
        count += read == line;
    return count;
}

}  // namespace

int UpdateSite::requests(const std::string& path) const
{
    return countLines(root_ / "_requests.log", "/" + path);
}

int UpdateSite::silentConnections() const
{
    return countLines(root_ / "_silent.log", "connected");
}

// The key is the letter k repeated to the full key length, so it has the right size without
// belonging to a generated pair.
updates::Information soundChannel()
{
    using namespace updates;
    return {{feedURLKey, std::string("https://updates.lilanbao.app/appcast.xml")},
            {publicKeyKey, encodeBase64(std::string(publicKeyBytes, 'k'))},
            {requireSignedFeedKey, true},
            {verifyBeforeExtractionKey, true},
            {allowsAutomaticUpdatesKey, false},
            {automaticallyUpdateKey, false},
            {enableSystemProfilingKey, false}};
}

std::string tarOf(const std::vector<TarEntry>& entries, bool gzip)
{
    std::string output;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (gzip)
        archive_write_add_filter_gzip(writer);
    // Without this the last block would be padded to the full block size.
    archive_write_set_bytes_in_last_block(writer, 1);
    // The callback appends each block to `output`, which must stay alive until the writer is
    // closed. Returning `size` tells libarchive that the whole block was taken.
    archive_write_open2(
        writer, &output, nullptr,
        [](archive*, void* context, const void* data, std::size_t size) -> la_ssize_t {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr, nullptr);
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.type == AE_IFDIR ? 0755 : (e.executable ? 0755 : 0644));
        // A hard link is tested first because its `type` may also be AE_IFREG. Its `contents` is
        // then the target, so it gets neither a size nor data below.
        if (e.hardLink)
            archive_entry_set_hardlink(entry, e.contents.c_str());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.contents.c_str());
        else if (e.type == AE_IFREG)
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
        // The tar header carries the size, so that is set before the header is written, and the
        // bytes follow it.
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG && !e.hardLink)
            archive_write_data(writer, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    // Closing flushes the buffered blocks, the end-of-archive marker and any gzip trailer into
    // `output`, so it has to come before the return.
    archive_write_close(writer);
    archive_write_free(writer);
    return output;
}

std::filesystem::path updateHelper()
{
    return LILANBAO_UPDATE_HELPER;
}

// The strings go into the property list as they are, so they must be valid XML text. The switches
// have the same values as in soundChannel().
void writeBundle(const std::filesystem::path& bundle, const std::string& shortVersion, const std::string& version,
                 const std::string& feedURL, const std::string& publicKeyBase64, const std::filesystem::path& executable)
{
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.lilanbao.app</string>
<key>CFBundleExecutable</key><string>lilanbao</string>
<key>CFBundleShortVersionString</key><string>)"
        + shortVersion + R"(</string>
<key>CFBundleVersion</key><string>)"
        + version + R"(</string>
<key>)" + updates::feedURLKey
        + "</key><string>" + feedURL + "</string>\n<key>" + updates::publicKeyKey + "</key><string>" + publicKeyBase64 + "</string>\n<key>"
        + updates::requireSignedFeedKey + "</key><true/>\n<key>" + updates::verifyBeforeExtractionKey + "</key><true/>\n<key>"
        + updates::allowsAutomaticUpdatesKey + "</key><false/>\n<key>" + updates::automaticallyUpdateKey + "</key><false/>\n<key>"
        + updates::enableSystemProfilingKey + "</key><false/>\n</dict></plist>\n";
    writeFile(bundle / "Contents" / "Info.plist", plist);
    // The name must equal CFBundleExecutable above. The chmod below makes either kind of file
    // executable.
    const auto target = bundle / "Contents" / "MacOS" / "lilanbao";
    if (executable.empty())
        writeFile(target, "#!/bin/sh\nexit 0\n");
    else
        std::filesystem::copy_file(executable, target, std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    // A bundle of the real program has the real update helper beside it.
    if (!executable.empty()) {
        std::filesystem::create_directories(bundle / "Contents" / "Helpers");
        std::filesystem::copy_file(updateHelper(), bundle / "Contents" / "Helpers" / updateHelper().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // The version in this file makes the resources of two versions differ, not just their property
    // lists.
    writeFile(bundle / "Contents" / "Resources" / "notes.txt", "version " + shortVersion + "\n");
}

// A missing folder gives the same empty map as an empty one. Permissions are not recorded.
std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(folder))
        return tree;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
        // Keys are relative to `folder`, so trees at different places can be compared.
        const auto relative = it->path().lexically_relative(folder).string();
        // Links are tested first because is_directory() follows them: a link to a folder would
        // otherwise be recorded as a folder. The iterator does not descend into linked folders by
        // default.
        if (it->is_symlink())
            tree[relative] = "link → " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative] = "folder";
        else
            tree[relative] = readFile(it->path());
    }
    return tree;
}

}  // namespace lilanbao::testing
