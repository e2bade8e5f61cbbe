#include "updates/update_configuration.h"

#include "updates/information_keys.h"
#include "updates/signatures.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace lilanbao::updates {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool isDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "host", "host:port", "[v6]" or "[v6]:port", with a host that is not empty.
bool isHostAndPort(std::string_view authority)
{
    std::string_view rest;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        if (authority.empty() || colon == 0)
            return false;
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    return rest.empty() || (rest.front() == ':' && isDigits(rest.substr(1)));
}

bool isBoolean(const Information& information, const char* key, bool expected)
{
    const auto it = information.find(key);
    return it != information.end() && std::holds_alternative<bool>(it->second) && std::get<bool>(it->second) == expected;
}

}  // namespace

std::optional<std::string> informationText(const Information& information, const char* key)
{
    const auto it = information.find(key);
    if (it == information.end() || !std::holds_alternative<std::string>(it->second))
        return std::nullopt;
    return std::get<std::string>(it->second);
}

bool isAcceptableFeedAddress(const std::string& address)
{
    // The text itself is judged, before any URL library normalises it: a library would take
    // "HTTPS:" as https and drop an empty "?" or "#", and the address would then pass here and
    // fail every check later.
    constexpr std::string_view scheme = "https://";
    constexpr std::string_view suffix = "/appcast.xml";
    const std::string_view text(address);
    if (!text.starts_with(scheme))
        return false;
    // No spaces or control characters, no backslash (some parsers read it as a slash), and a query
    // or fragment counts as present even when empty.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f || c == '\\' || c == '?' || c == '#';
        }))
        return false;
    const std::string_view rest = text.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = rest.substr(slash);
    // Any "@" in the authority means a user (and maybe a password), even an empty one.
    if (authority.find('@') != std::string_view::npos || !isHostAndPort(authority) || !path.ends_with(suffix))
        return false;
    // What passed must also be a URL the transfer library takes as it is.
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    return url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK;
}

std::optional<std::string> publicKeyOf(const Information& information)
{
    const auto encoded = informationText(information, publicKeyKey);
    if (!encoded)
        return std::nullopt;
    auto key = decodeBase64(*encoded);
    if (!key || key->size() != publicKeyBytes)
        return std::nullopt;
    return key;
}

std::optional<std::string> configurationIssue(const Information& information)
{
    const auto feed = informationText(information, feedURLKey);
    if (!feed || !isAcceptableFeedAddress(*feed))
        return "更新地址配置有误，请联系开发者";
    if (!publicKeyOf(information) || !isBoolean(information, requireSignedFeedKey, true)
        || !isBoolean(information, verifyBeforeExtractionKey, true))
        return "更新签名配置有误，请联系开发者";
    if (!isBoolean(information, allowsAutomaticUpdatesKey, false) || !isBoolean(information, automaticallyUpdateKey, false)
        || !isBoolean(information, enableSystemProfilingKey, false))
        return "更新偏好配置有误，请联系开发者";
    return std::nullopt;
}

}  // namespace lilanbao::updates
