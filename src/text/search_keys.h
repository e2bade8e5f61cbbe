#pragma once

// Search over an item's names that understands pinyin and word initials.
//
// An item is kept when the query is a case-insensitive substring of one of its fields (as
// localizedCaseInsensitiveContains), or when the query spells a contiguous run of words of one of
// its names. For that, a name is cut into tokens: each Han character is a token of its own, read
// by ICU's Han-Latin transliteration (one reading per character, tone marks removed, ü written u);
// any other run of letters and digits is a word, cut again where a lower-case letter meets an
// upper-case one ("NetPulse"), before the last capital of an acronym ("HTMLEditor") and between
// letters and digits. The query, with case folded and spaces and punctuation dropped, must be
// consumed token after token, each token by its whole spelling (the Han character itself or its
// syllable, or the word), or by its initial; the last token by any prefix of a spelling. So 网易云
// is found by "wangyiyun", "wyy", "wang yi", "网yy", "wyyun"; NetPulse by "np", "netp", "net-pulse".
// A number is consumed whole or, when last, by a prefix, never by its first digit alone.
//
// ICU knows one reading per character, plus a few words read by context (重庆 chongqing): 银行 is
// "yinxing", 音乐 "yinle", 番茄 "fanjia"; the other readings do not match.
//
// Keys are made when the items change, queries once per keystroke; matching allocates nothing
// for queries up to 256 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao::text {

class SearchQuery;

class SearchKey {
public:
    // `names` (title, application name) match by substring, pinyin and initials; `identifiers`
    // (bundle ID) by substring only. UTF-8; invalid sequences count as U+FFFD.
    explicit SearchKey(const std::vector<std::string>& names, const std::vector<std::string>& identifiers = {});

private:
    friend bool matches(const SearchKey& key, const SearchQuery& query);

    void addName(std::string_view utf8);
    bool addToken(std::string_view text, std::string_view reading, bool numeric, bool startsName);

    struct Token {
        std::uint32_t text = 0;  // offsets into spellings_ (bytes)
        std::uint16_t textLength = 0;
        std::uint16_t readingLength = 0;  // pinyin syllable, right after the text; 0 when none
        std::uint8_t initialLength = 0;   // 0: no initial (numbers)
        bool startsName = false;          // a run of tokens never crosses from one name into the next
    };

    std::vector<std::string> folded_;  // every field, composed and case folded, for substring search
    std::string spellings_;
    std::vector<Token> tokens_;
};

class SearchQuery {
public:
    // The text typed in the search field; surrounding white space is ignored.
    explicit SearchQuery(std::string_view utf8);

    // An empty query keeps every item.
    bool empty() const { return substring_.empty(); }

private:
    friend bool matches(const SearchKey& key, const SearchQuery& query);

    std::string substring_;  // composed and case folded
    std::string spelled_;    // the same without spaces and punctuation; may be empty when substring_ is not
};

bool matches(const SearchKey& key, const SearchQuery& query);

}  // namespace lilanbao::text
