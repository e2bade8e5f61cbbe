/*
 * Reads and writes the release feed, an RSS document followed by a signature comment. When
 * publishing, writeAppcast produces the XML and signFeed appends the signature over exactly those
 * bytes. When reading, splitSignedFeed separates body and signature without verifying either, and
 * readFeed turns the XML into items. The check of the signature is left to the caller, who needs
 * the body byte for byte as it was split off. Publication times travel as UTC text and are
 * converted to and from seconds by calendar arithmetic, without the system's time zone.
 */
#include "updates/appcast.h"

#include "updates/signatures.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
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

// The result points into the argument's memory and is valid only as long as that memory is.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A missing element gives an empty string, because pugixml's null nodes answer every query with an
// empty value. Callers therefore cannot tell a missing element from an empty one.
std::string childText(const pugi::xml_node& item, const char* name)
{
    return std::string(trimmed(item.child(name).text().as_string()));
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so that the leap day is the last day of a year; January and
    // February belong to the year before.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
    // round down instead of towards zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The term (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for
    // March, 31 for April, 61 for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 the year becomes 1969,
    // the era 4, the year of the era 369, the day of the year 306 and the day of the era 135080; 4
    // * 146097 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY-MM-DDTHH:MM:SSZ", a real UTC time, and nothing else.
std::optional<std::int64_t> parsePublished(std::string_view text)
{
    // In the shape a 'd' stands for a digit and every other character for itself. Once it matches,
    // the numbers below can be read at fixed places without further checks.
    constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != shape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i])
            return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t digits) {
        unsigned value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes monthDays below. A leap second, written as 60,
    // is refused.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // 2024-02-29 passes, 2023-02-29 does not.
    if (day > monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return std::nullopt;
    // 2025-12-15T12:00:00Z is day 20437, so the result is 20437 * 86400 + 43200 = 1765800000.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string formatPublished(std::int64_t seconds)
{
    // The inverse of daysFromCivil.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    // Because the days are rounded down, this lies between 0 and 86399 even before 1970: -1 second
    // is day -1 and second 86399, written 1969-12-31T23:59:59Z.
    const std::int64_t inDay = seconds - days * 86400;
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(shifted - era * 146097);
    // The corrections take out the leap days before the division by 365. Without them the last
    // days of a leap cycle would fall into the following year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February go back to the calendar year they were moved out of.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    const auto secondOfDay = static_cast<unsigned>(inDay);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(year), month, day, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

}  // namespace

std::optional<SignedFeed> splitSignedFeed(std::string_view text)
{
    // The last opening counts, so the same words earlier in the feed stay part of the body.
    const std::size_t start = text.rfind(signatureOpening);
    if (start == std::string_view::npos)
        return std::nullopt;
    const std::size_t close = text.find(signatureClosing, start + signatureOpening.size());
    if (close == std::string_view::npos || !trimmed(text.substr(close + signatureClosing.size())).empty())
        return std::nullopt;
    const auto signature = trimmed(text.substr(start + signatureOpening.size(), close - start - signatureOpening.size()));
    if (signature.empty())
        return std::nullopt;
    // The body keeps every byte before the comment, including a final line break; trimming it
    // would make the signature fail.
    return SignedFeed{std::string(text.substr(0, start)), std::string(signature)};
}

// The comment starts directly after the body, with no line break added, so that splitSignedFeed
// returns the very bytes that were signed. The spaces around the Base64 text are trimmed off again
// there.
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

// A malformed document or publication time fails the whole feed, while an incomplete item is
// dropped silently. Success can therefore mean an empty list.
std::optional<Appcast> readFeed(std::string_view xml, std::string* error)
{
    // The document owns all text that the nodes below refer to, so whatever outlives this function
    // is copied into strings.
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
    Appcast feed;
    // pugixml does not resolve namespaces: the name is matched literally, prefix included. A
    // missing element is accepted and leaves the time absent; a present but invalid one is an
    // error.
    if (const pugi::xml_node published = channel.child("llb:published")) {
        feed.published = parsePublished(trimmed(published.text().as_string()));
        if (!feed.published) {
            if (error)
                *error = "the feed's publication time is not a UTC time like 2025-12-15T12:00:00Z";
            return std::nullopt;
        }
    }
    std::vector<AppcastItem>& items = feed.items;
    for (const pugi::xml_node item : channel.children("item")) {
        AppcastItem entry;
        entry.title = childText(item, "title");
        entry.version = childText(item, "llb:version");
        entry.shortVersion = childText(item, "llb:shortVersionString");
        entry.minimumSystemVersion = childText(item, "llb:minimumSystemVersion");
        entry.releaseNotes = item.child("description").text().as_string();
        // Notes that are too long lose their end; the release itself is kept.
        if (entry.releaseNotes.size() > maximumReleaseNotesBytes)
            entry.releaseNotes.resize(maximumReleaseNotesBytes);
        const pugi::xml_node enclosure = item.child("enclosure");
        entry.archiveURL = trimmed(enclosure.attribute("url").as_string());
        entry.archiveSignature = trimmed(enclosure.attribute("llb:edSignature").as_string());
        const std::string_view length = trimmed(enclosure.attribute("length").as_string());
        const auto [end, status] = std::from_chars(length.data(), length.data() + length.size(), entry.archiveLength);
        // The number must fill the whole attribute: "12 MB" stops early, an empty text or a sign
        // is no number, and a value beyond 64 bits is out of range. All of them, and zero, drop
        // the item.
        const bool lengthValid = status == std::errc() && end == length.data() + length.size() && entry.archiveLength > 0;
        if (entry.version.empty() || entry.archiveURL.empty() || entry.archiveSignature.empty() || !lengthValid)
            continue;
        if (entry.shortVersion.empty())
            entry.shortVersion = entry.version;
        items.push_back(std::move(entry));
    }
    return feed;
}

std::optional<std::vector<AppcastItem>> readAppcast(std::string_view xml, std::string* error)
{
    auto feed = readFeed(xml, error);
    if (!feed)
        return std::nullopt;
    // The publication time is discarded here; callers that need it use readFeed.
    return std::move(feed->items);
}

// Uses the element names that readFeed looks for and returns the feed unsigned. Items are written
// as given, so one that lacks a required value is written here but left out when read.
std::string writeAppcast(std::string_view channelTitle, const std::vector<AppcastItem>& items, std::optional<std::int64_t> published)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node rss = document.append_child("rss");
    rss.append_attribute("version") = "2.0";
    rss.append_attribute("xmlns:llb") = namespaceURI;
    pugi::xml_node channel = rss.append_child("channel");
    // The copy supplies the terminating zero that a string_view need not have. pugixml copies the
    // text it is given, so the temporaries here and below may end with their statements.
    channel.append_child("title").text() = std::string(channelTitle).c_str();
    if (published)
        channel.append_child("llb:published").text() = formatPublished(*published).c_str();
    for (const AppcastItem& entry : items) {
        pugi::xml_node item = channel.append_child("item");
        item.append_child("title").text() = entry.title.c_str();
        item.append_child("llb:version").text() = entry.version.c_str();
        item.append_child("llb:shortVersionString").text() = entry.shortVersion.c_str();
        // Left out or empty, the element reads back as an empty string.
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
