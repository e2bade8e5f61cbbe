#include "updates/appcast.h"

#include "updates/signatures.h"

#include <pugixml.hpp>

#include <charconv>
#include <sstream>

namespace lilanbao::updates {
namespace {

constexpr std::string_view signatureOpening = "<!-- lilanbao-signature:";
constexpr std::string_view signatureClosing = "-->";
// The feed's own element names; the prefix is fixed, the feed is ours.
constexpr const char* namespaceURI = "https://lilanbao.app/xml-namespaces/updates";

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string childText(const pugi::xml_node& item, const char* name)
{
    return std::string(trimmed(item.child(name).text().as_string()));
}

}  // namespace

std::optional<SignedFeed> splitSignedFeed(std::string_view text)
{
    const std::size_t start = text.rfind(signatureOpening);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = text.find(signatureClosing, start + signatureOpening.size());
    if (close == std::string_view::npos || !trimmed(text.substr(close + signatureClosing.size())).empty())
        return std::nullopt;
    const auto signature = trimmed(text.substr(start + signatureOpening.size(), close - start - signatureOpening.size()));
    if (signature.empty())
        return std::nullopt;
    return SignedFeed{std::string(text.substr(0, start)), std::string(signature)};
}

std::string signFeed(std::string_view body, std::string_view secretKey)
{
    std::string text(body);
    text += signatureOpening;
    text += ' ';
    text += encodeBase64(sign(body, secretKey));
    text += ' ';
    text += signatureClosing;
    text += '\n';
    return text;
}

std::optional<std::vector<AppcastItem>> readAppcast(std::string_view xml, std::string* error)
{
    pugi::xml_document document;
    // No entity expansion beyond the predefined ones and no external anything: pugixml loads
    // nothing from elsewhere.
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        if (error)
            *error = std::string("the feed is not XML: ") + parsed.description();
        return std::nullopt;
    }
    const pugi::xml_node channel = document.child("rss").child("channel");
    if (!channel) {
        if (error)
            *error = "the feed has no RSS channel";
        return std::nullopt;
    }
    std::vector<AppcastItem> items;
    for (const pugi::xml_node item : channel.children("item")) {
        AppcastItem entry;
        entry.title = childText(item, "title");
        entry.version = childText(item, "llb:version");
        entry.shortVersion = childText(item, "llb:shortVersionString");
        entry.minimumSystemVersion = childText(item, "llb:minimumSystemVersion");
        entry.releaseNotes = item.child("description").text().as_string();
        if (entry.releaseNotes.size() > maximumReleaseNotesBytes)
            entry.releaseNotes.resize(maximumReleaseNotesBytes);
        const pugi::xml_node enclosure = item.child("enclosure");
        entry.archiveURL = trimmed(enclosure.attribute("url").as_string());
        entry.archiveSignature = trimmed(enclosure.attribute("llb:edSignature").as_string());
        const std::string_view length = trimmed(enclosure.attribute("length").as_string());
        const auto [end, status] = std::from_chars(length.data(), length.data() + length.size(), entry.archiveLength);
        const bool lengthValid = status == std::errc() && end == length.data() + length.size() && entry.archiveLength > 0;
        if (entry.version.empty() || entry.archiveURL.empty() || entry.archiveSignature.empty() || !lengthValid)
            continue;
        if (entry.shortVersion.empty())
            entry.shortVersion = entry.version;
        items.push_back(std::move(entry));
    }
    return items;
}

std::string writeAppcast(std::string_view channelTitle, const std::vector<AppcastItem>& items)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node rss = document.append_child("rss");
    rss.append_attribute("version") = "2.0";
    rss.append_attribute("xmlns:llb") = namespaceURI;
    pugi::xml_node channel = rss.append_child("channel");
    channel.append_child("title").text() = std::string(channelTitle).c_str();
    for (const AppcastItem& entry : items) {
        pugi::xml_node item = channel.append_child("item");
        item.append_child("title").text() = entry.title.c_str();
        item.append_child("llb:version").text() = entry.version.c_str();
        item.append_child("llb:shortVersionString").text() = entry.shortVersion.c_str();
        if (!entry.minimumSystemVersion.empty())
            item.append_child("llb:minimumSystemVersion").text() = entry.minimumSystemVersion.c_str();
        item.append_child("description").text() = entry.releaseNotes.c_str();
        pugi::xml_node enclosure = item.append_child("enclosure");
        enclosure.append_attribute("url") = entry.archiveURL.c_str();
        enclosure.append_attribute("length") = std::to_string(entry.archiveLength).c_str();
        enclosure.append_attribute("type") = "application/x-tar";
        enclosure.append_attribute("llb:edSignature") = entry.archiveSignature.c_str();
    }
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace lilanbao::updates
