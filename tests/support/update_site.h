#pragma once

#include "support/child_process.h"
#include "support/temporary_folder.h"
#include "updates/appcast.h"
#include "updates/signatures.h"
#include "updates/update_configuration.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lilanbao::testing {

// An HTTPS update site on 127.0.0.1 with a throw-away certificate authority made for this test
// alone, and a release key. Nothing else is ever contacted.
class UpdateSite {
public:
    UpdateSite();
    ~UpdateSite();

    std::string url(const std::string& path) const;
    std::string httpURL(const std::string& path) const;  // the same path over plain http
    // An https address on a second port that accepts connections and never answers, not even
    // the TLS handshake.
    std::string silentURL(const std::string& path) const;
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& certificateAuthority() const { return ca_; }
    const updates::KeyPair& key() const { return key_; }
    std::string publicKeyBase64() const { return updates::encodeBase64(key_.publicKey); }

    void put(const std::string& path, const std::string& bytes) const;
    // The feed, signed with this site's key (or with `secretKey`), published at `published`
    // (seconds since 1970) when given.
    void putFeed(const std::vector<updates::AppcastItem>& items, std::optional<std::int64_t> published = std::nullopt) const;
    void putSignedFeed(const std::vector<updates::AppcastItem>& items, const std::string& secretKey,
                       std::optional<std::int64_t> published = std::nullopt) const;
    // An archive under `path` and the feed item that announces it, signed with this site's key.
    updates::AppcastItem putArchive(const std::string& path, const std::string& archive, const std::string& version,
                                    const std::string& shortVersion) const;
    void redirect(const std::string& path, const std::string& location) const;
    void truncate(const std::string& path, std::size_t bytes) const;
    // Waits `seconds` before answering `path`.
    void delay(const std::string& path, double seconds) const;
    // Announces the whole file, then sends one byte every `seconds`.
    void trickle(const std::string& path, double seconds) const;
    // How many requests for `path` arrived so far, and connections to the silent port.
    int requests(const std::string& path) const;
    int silentConnections() const;

private:
    void setAnswer(const char* table, const std::string& path, const nlohmann::json& value) const;

    TemporaryFolder folder_;
    std::filesystem::path root_;
    std::filesystem::path ca_;
    updates::KeyPair key_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    int silentPort_ = 0;
};

// The built update helper.
std::filesystem::path updateHelper();

// A bundle on disk: Contents/Info.plist with the update channel of `site`, Contents/MacOS/<exe>.
// `executable` is copied in when given, with the built update helper in Contents/Helpers; else a
// small shell script stands in and there is no helper.
void writeBundle(const std::filesystem::path& bundle, const std::string& shortVersion, const std::string& version,
                 const std::string& feedURL, const std::string& publicKeyBase64, const std::filesystem::path& executable = {});

// An update channel described exactly as required, with a made-up key.
updates::Information soundChannel();

// One entry of a tar written entry by entry, so that entries a careful tool would never write
// can be made. `type` is a libarchive file type (AE_IFREG, AE_IFDIR, AE_IFLNK, …).
struct TarEntry {
    std::string path;
    unsigned type;
    std::string contents;  // a file's bytes, or a link's target
    bool hardLink = false;
    bool executable = false;
};
std::string tarOf(const std::vector<TarEntry>& entries, bool gzip = false);

// Every file, folder and link below `folder` with its bytes or target: equal maps mean
// byte-identical trees.
std::map<std::string, std::string> treeSnapshot(const std::filesystem::path& folder);

}  // namespace lilanbao::testing
