#include "updates/update_configuration.h"

#include "updates/information_keys.h"
#include "updates/signatures.h"

#include <curl/curl.h>

#include <memory>

namespace lilanbao::updates {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A component of a parsed URL; absent when the URL has none.
std::optional<std::string> component(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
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
    if (address.empty())
        return false;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // Only the scheme is checked below, so any scheme may parse; a bare host does not.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const auto scheme = component(url.get(), CURLUPART_SCHEME);
    const auto host = component(url.get(), CURLUPART_HOST);
    const auto path = component(url.get(), CURLUPART_PATH);
    const std::string suffix = "/appcast.xml";
    return scheme == "https" && host && !host->empty() && !component(url.get(), CURLUPART_USER) && !component(url.get(), CURLUPART_PASSWORD)
        && !component(url.get(), CURLUPART_FRAGMENT) && !component(url.get(), CURLUPART_QUERY) && path && path->size() >= suffix.size()
        && path->compare(path->size() - suffix.size(), suffix.size(), suffix) == 0;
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
