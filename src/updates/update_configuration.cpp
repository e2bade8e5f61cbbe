#include "updates/update_configuration.h"

#include "updates/base64.h"
#include "updates/information_keys.h"
#include "updates/signature_sizes.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace lilanbao::updates {
namespace {

bool isDigits(std::string_view text)
{
    return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A host name as a transfer library takes it: letters, digits, "-", ".", "_" and the bytes of
// an international name, without an empty label.
bool isHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.find("..") != std::string_view::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_';
    });
}

bool isIPv6Address(std::string_view text)
{
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN)
        return false;
    const std::string address(text);
    in6_addr parsed{};
    return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// "host", "host:port", "[v6]" or "[v6]:port", with a host that is not empty and a port up to
// 65535.
bool isHostAndPort(std::string_view authority)
{
    std::string_view rest;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !isIPv6Address(authority.substr(1, close - 1)))
            return false;
        rest = authority.substr(close + 1);
    } else {
        const std::size_t colon = authority.find(':');
        if (!isHostName(authority.substr(0, colon)))
            return false;
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    return rest.empty() || (rest.front() == ':' && isDigits(rest.substr(1)) && std::stoi(std::string(rest.substr(1))) <= 65535);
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
    return authority.find('@') == std::string_view::npos && isHostAndPort(authority) && path.ends_with(suffix);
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
