#include "text/search_keys.h"

#include "text/pinyin.h"
#include "text/unicode.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <span>

namespace lilanbao::text {
namespace {

icu::UnicodeString composed(std::string_view utf8)
{
    const std::string nfc = canonicalComposition(utf8);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(nfc.data(), static_cast<int32_t>(nfc.size())));
}

std::string utf8Of(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The same folding localizedCaseInsensitiveContains applies: composed, then full case folding.
std::string folded(std::string_view utf8)
{
    return utf8Of(composed(utf8).foldCase());
}

std::vector<UChar32> codePoints(const icu::UnicodeString& text)
{
    std::vector<UChar32> out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        out.push_back(text.char32At(i));
    return out;
}

bool isHan(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool isMark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

bool isWordCharacter(UChar32 c)
{
    return u_isUAlphabetic(c) || u_isdigit(c) || isMark(c);
}

// Whether a word is cut between `previous` and `c`; `following` is 0 at the end of the word.
bool startsWord(UChar32 previous, UChar32 c, UChar32 following)
{
    if (isMark(c))
        return false;
    if (u_isdigit(previous) != u_isdigit(c))
        return true;
    if (u_isULowercase(previous) && u_isUUppercase(c))
        return true;
    return u_isUUppercase(previous) && u_isUUppercase(c) && following != 0 && u_isULowercase(following);
}

bool isSyllable(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A Han character the pinyin table does not know (rare characters of the extension blocks) to
// lower-case ASCII pinyin by ICU's Han-Latin transliteration, as the search read every character
// before the table; empty when ICU has no reading either. Building the transliterator compiles a
// large rule set, so it is made once, on first need; ICU transliterators are not safe for
// concurrent use, so every use holds the lock.
std::string romanized(UChar32 c)
{
    static std::mutex lock;
    const std::lock_guard guard(lock);
    static const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!transliterator)
        return {};
    icu::UnicodeString text(c);
    transliterator->transliterate(text);
    std::string reading = utf8Of(text);
    return isSyllable(reading) ? reading : std::string();
}

std::size_t codePointLength(char lead)
{
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

// How many leading bytes of `typed` spell the same as `syllable`, where the syllable's v (ü) is
// typed v or u: 绿 lv is found by "lv" and "lu", 略 lve by "lve" and "lue".
std::size_t agreement(std::string_view typed, std::string_view syllable)
{
    const std::size_t common = std::min(typed.size(), syllable.size());
    std::size_t i = 0;
    while (i < common && (typed[i] == syllable[i] || (syllable[i] == 'v' && typed[i] == 'u')))
        ++i;
    return i;
}

// Two sets of query positions (byte offsets), on the stack for queries up to 256 bytes.
class Positions {
public:
    Positions(const Positions&) = delete;
    Positions& operator=(const Positions&) = delete;

    explicit Positions(std::size_t count)
        : words_((count + 63) / 64)
    {
        if (2 * words_ > inline_.size())
            heap_.resize(2 * words_);
        const std::span<std::uint64_t> all = heap_.empty() ? std::span<std::uint64_t>(inline_) : std::span<std::uint64_t>(heap_);
        current_ = all.first(words_);
        next_ = all.subspan(words_, words_);
    }

    std::span<std::uint64_t> current() const { return current_; }
    void clearCurrent() { std::fill(current_.begin(), current_.end(), 0); }
    void addNext(std::size_t position) { next_[position / 64] |= std::uint64_t{1} << (position % 64); }
    // The next set becomes the current one; the new next set is empty.
    void advance()
    {
        std::swap(current_, next_);
        std::fill(next_.begin(), next_.end(), 0);
    }

private:
    std::size_t words_;
    std::array<std::uint64_t, 8> inline_{};
    std::vector<std::uint64_t> heap_;
    std::span<std::uint64_t> current_;
    std::span<std::uint64_t> next_;
};

}  // namespace

SearchKey::SearchKey(const std::vector<std::string>& names, const std::vector<std::string>& identifiers)
{
    for (const std::string& name : names) {
        folded_.push_back(folded(name));
        addName(name);
    }
    for (const std::string& identifier : identifiers)
        folded_.push_back(folded(identifier));
}

void SearchKey::addName(std::string_view utf8)
{
    const std::vector<UChar32> text = codePoints(composed(utf8));
    bool first = true;
    const auto add = [&](std::string_view spelling, std::span<const std::string_view> readings, bool numeric) {
        if (addToken(spelling, readings, numeric, first))
            first = false;
    };
    std::vector<char32_t> run;
    std::vector<pinyin::CharacterReadings> runReadings;
    std::vector<std::string_view> readings;
    for (std::size_t at = 0; at < text.size();) {
        if (isHan(text[at])) {
            // A run of Han characters is read whole: a dictionary word in it decides how its
            // characters read.
            run.clear();
            for (; at < text.size() && isHan(text[at]); ++at)
                run.push_back(static_cast<char32_t>(text[at]));
            pinyin::readRun(run, runReadings);
            for (std::size_t i = 0; i < run.size(); ++i) {
                readings.clear();
                for (const pinyin::Syllable syllable : runReadings[i].syllables())
                    readings.push_back(pinyin::spelling(syllable));
                const std::string fallback = readings.empty() ? romanized(static_cast<UChar32>(run[i])) : std::string();
                if (!fallback.empty())
                    readings.push_back(fallback);
                add(utf8Of(icu::UnicodeString(static_cast<UChar32>(run[i]))), readings, false);
            }
        } else if (isWordCharacter(text[at]) && !isMark(text[at])) {
            icu::UnicodeString word(text[at]);
            std::size_t end = at + 1;
            for (; end < text.size() && isWordCharacter(text[end]) && !isHan(text[end]); ++end) {
                const UChar32 following = end + 1 < text.size() && isWordCharacter(text[end + 1]) ? text[end + 1] : 0;
                if (startsWord(text[end - 1], text[end], following))
                    break;
                word.append(text[end]);
            }
            add(utf8Of(word.foldCase()), {}, u_isdigit(text[at]));
            at = end;
        } else {
            ++at;
        }
    }
}

bool SearchKey::addToken(std::string_view text, std::span<const std::string_view> readings, bool numeric, bool startsName)
{
    constexpr std::size_t longest = std::numeric_limits<std::uint16_t>::max();
    if (text.empty() || text.size() > longest)
        return false;  // too long to be typed; the substring search still sees it
    Token token;
    token.text = static_cast<std::uint32_t>(spellings_.size());
    token.textLength = static_cast<std::uint16_t>(text.size());
    token.initialLength = numeric ? 0 : static_cast<std::uint8_t>(codePointLength(text.front()));
    token.startsName = startsName || tokens_.empty();
    spellings_.append(text);
    for (const std::string_view reading : readings) {
        if (reading.empty() || reading.size() > std::numeric_limits<std::uint8_t>::max()
            || token.readingCount == std::numeric_limits<std::uint8_t>::max())
            continue;
        spellings_.push_back(static_cast<char>(reading.size()));
        spellings_.append(reading);
        ++token.readingCount;
    }
    tokens_.push_back(token);
    return true;
}

SearchQuery::SearchQuery(std::string_view utf8)
{
    constexpr std::string_view space = " \t\n\r\f\v";
    const std::size_t begin = utf8.find_first_not_of(space);
    if (begin == std::string_view::npos)
        return;
    substring_ = folded(utf8.substr(begin, utf8.find_last_not_of(space) - begin + 1));

    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(substring_.data(), static_cast<int32_t>(substring_.size())));
    icu::UnicodeString spelled;
    for (const UChar32 c : codePoints(text))
        if (isWordCharacter(c) || isHan(c))
            spelled.append(c);
    spelled_ = utf8Of(spelled);
}

bool matches(const SearchKey& key, const SearchQuery& query)
{
    if (query.empty())
        return true;
    for (const std::string& field : key.folded_)
        if (field.find(query.substring_) != std::string::npos)
            return true;

    // Positions in the query where the current token may start being consumed: the start of the
    // query (a run may begin at any token) and wherever the previous token's consumption ended.
    const std::string_view q = query.spelled_;
    if (q.empty())
        return false;
    Positions positions(q.size());
    const std::string_view spellings = key.spellings_;
    for (const SearchKey::Token& token : key.tokens_) {
        if (token.startsName)
            positions.clearCurrent();
        positions.current()[0] |= 1;
        const std::string_view text = spellings.substr(token.text, token.textLength);
        const std::string_view readings = spellings.substr(token.text + token.textLength);
        // A token with readings (a Han character) is consumed by the initial of a reading, a
        // word by its own.
        const std::string_view initial = token.readingCount == 0 ? text.substr(0, token.initialLength) : std::string_view();
        const std::span<std::uint64_t> current = positions.current();
        for (std::size_t word = 0; word < current.size(); ++word) {
            for (std::uint64_t bits = current[word]; bits != 0; bits &= bits - 1) {
                const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                const std::string_view rest = q.substr(at);
                // The rest of the query ends inside this token: a prefix of one of its spellings.
                if (text.starts_with(rest))
                    return true;
                // Otherwise a whole spelling or an initial is consumed and the next token goes on.
                if (rest.starts_with(text))
                    positions.addNext(at + text.size());
                if (!initial.empty() && rest.starts_with(initial))
                    positions.addNext(at + initial.size());
                std::size_t next = 0;
                for (std::uint8_t i = 0; i < token.readingCount; ++i) {
                    const std::size_t length = static_cast<unsigned char>(readings[next]);
                    const std::string_view syllable = readings.substr(next + 1, length);
                    next += 1 + length;
                    const std::size_t agreed = agreement(rest, syllable);
                    if (agreed == rest.size())
                        return true;
                    if (agreed == syllable.size())
                        positions.addNext(at + syllable.size());
                    if (rest.front() == syllable.front())
                        positions.addNext(at + 1);
                }
            }
        }
        positions.advance();
    }
    return false;
}

}  // namespace lilanbao::text
