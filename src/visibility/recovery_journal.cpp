/*
 * Turns a set of bundle identifiers into a compact JSON array and back, and salvages names from
 * text that is no longer such an array. decode() is strict: one wrong element rejects the whole
 * text. legibleIdentifiers() is lenient and stops at the first of three readings that applies:
 * parsed JSON, quoted runs, dotted words. No state is kept between calls.
 */
#include "visibility/recovery_journal.h"

#include "settings/json_bounds.h"

#include <nlohmann/json.hpp>

namespace lilanbao::recovery_journal {
namespace {

void collectStrings(const nlohmann::json& value, std::set<std::string>& found)
{
    if (value.is_string()) {
        found.insert(value.get<std::string>());
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            found.insert(key);
            collectStrings(member, found);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            collectStrings(element, found);
    }
}

bool isIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

}  // namespace

std::optional<std::set<std::string>> decode(std::string_view json)
{
    // An array of strings nests one level; anything deeper is not a journal.
    if (!withinJsonBounds(json, maximumBytes, 1))
        return std::nullopt;
    const auto document = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_array())
        return std::nullopt;
    // An empty array gives an empty set, which differs from nullopt; repeated names collapse into
    // one.
    std::set<std::string> bundles;
    for (const auto& element : document) {
        if (!element.is_string())
            return std::nullopt;
        bundles.insert(element.get<std::string>());
    }
    return bundles;
}

std::string encode(const std::set<std::string>& bundles)
{
    // The set iterates in order, so equal sets give equal text. The replace handler swaps invalid
    // UTF-8 for U+FFFD, where the default would throw.
    return nlohmann::json(bundles).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::set<std::string> legibleIdentifiers(std::string_view text)
{
    std::set<std::string> found;
    if (withinJsonBounds(text, maximumBytes)) {
        const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (!document.is_discarded()) {
            collectStrings(document, found);
            return found;
        }
    }

    bool quoted = false;
    for (std::size_t start = text.find('"'); start != std::string_view::npos; start = text.find('"', start + 1)) {
        quoted = true;
        std::size_t end = start + 1;
        // A backslash takes the next character with it, so an escaped quote does not end the run.
        // The step of two can pass the end of the text, hence the >= below.
        while (end < text.size() && text[end] != '"')
            end += text[end] == '\\' ? std::size_t{2} : std::size_t{1};
        if (end >= text.size()) {
            found.insert(std::string(text.substr(start + 1)));  // a save cut off inside a name
            break;
        }
        const std::string_view token = text.substr(start, end - start + 1);
        const auto unescaped = nlohmann::json::parse(token, nullptr, /*allow_exceptions=*/false);
        // Text with a bad escape is kept raw, without its quotes.
        found.insert(unescaped.is_string() ? unescaped.get<std::string>() : std::string(token.substr(1, token.size() - 2)));
        start = end;
    }
    if (quoted)
        return found;

    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && isIdentifierCharacter(text[end]))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        // An empty word has no dot, so front() and back() are not reached for it. Of "a.b .c d"
        // only a.b is kept.
        if (word.find('.') != std::string_view::npos && word.front() != '.' && word.back() != '.')
            found.insert(std::string(word));
        i = end == i ? i + 1 : end;
    }
    return found;
}

}  // namespace lilanbao::recovery_journal
