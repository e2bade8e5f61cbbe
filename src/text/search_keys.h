#pragma once

// Search over an item's names that understands pinyin and word initials.
//
// An item is kept when the query is a case-insensitive substring of one of its fields (as
// localizedCaseInsensitiveContains), or when the query spells a contiguous run of words of one of
// its names. For that, a name is cut into tokens: each Han character is a token of its own; any
// other run of letters and digits is a word, cut again where a lower-case letter meets an
// upper-case one ("NetPulse"), before the last capital of an acronym ("HTMLEditor") and between
// letters and digits. The query, with case folded and spaces and punctuation dropped, must be
// consumed token after token, each token by one of its whole spellings (the Han character itself,
// one of its syllables, or the word), or by the initial of one; the last token by any prefix of a
// spelling. So 网易云 is found by "wangyiyun", "wyy", "wang yi", "网yy", "wyyun"; NetPulse by "np",
// "netp", "net-pulse". A number is consumed whole or, when last, by a prefix, never by its first
// digit alone.
//
// A Han character reads as people read it (text/pinyin.h): inside a dictionary word that occurs in
// the name, by the word's reading and by the character's primary reading (the one ICU's Han-Latin
// gives, so what that found is still found); anywhere else, by each of its modern readings. So
// 番茄钟 is found by "fanqie" and "fqz" (and still by "fanjia"), 银行 by "yinhang" and "yinxing"
// but not "yinheng", 音乐 by "yinyue"; 长江 by "changjiang" and 长 alone also by "zhang". Tones are
// ignored and ü is typed v or u: 绿 by "lv" and "lu", 略 by "lve" and "lue". Characters the table
// does not know are read by ICU's Han-Latin.
//
// Keys are made when the items change, queries once per keystroke; matching allocates nothing
// for queries up to 256 bytes.

#include <cstdint>
#include <span>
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
    bool addToken(std::string_view text, std::span<const std::string_view> readings, bool numeric, bool startsName);

    // In spellings_ a token is its text (the Han character, or the case-folded word), then each of
    // its readings as a length byte and the syllable (lower-case ASCII, ü written v).
    struct Token {
        std::uint32_t text = 0;  // offset into spellings_ (bytes)
        std::uint16_t textLength = 0;
        std::uint8_t readingCount = 0;   // pinyin syllables right after the text; 0 for words
        std::uint8_t initialLength = 0;  // of the text, used when it has no reading; 0: none (numbers)
        bool startsName = false;         // a run of tokens never crosses from one name into the next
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
