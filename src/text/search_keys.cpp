#include "text/search_keys.h"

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

// Han characters to lower-case ASCII pinyin, syllables separated by spaces. Building the
// transliterator compiles a large rule set, so it is made once; ICU transliterators are not safe
// for concurrent use, so every use holds the lock.
std::string romanized(icu::UnicodeString text)
{
    static std::mutex lock;
    static const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!transliterator)
        return {};
    {
        const std::lock_guard guard(lock);
        transliterator->transliterate(text);
    }
    return utf8Of(text);
}

std::vector<std::string> splitAtSpaces(std::string_view text)
{
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// One reading per character of a run of Han characters; empty where ICU has none. The run is
// transliterated whole because ICU reads a few words by context (重庆 chóngqìng, 秘鲁 bìlǔ);
// when its syllables do not line up one per character, each character is read alone.
std::vector<std::string> readingsOf(std::span<const UChar32> run)
{
    icu::UnicodeString text;
    for (const UChar32 c : run)
        text.append(c);
    std::vector<std::string> readings = splitAtSpaces(romanized(text));
    if (readings.size() != run.size()) {
        readings.clear();
        for (const UChar32 c : run)
            readings.push_back(romanized(icu::UnicodeString(c)));
    }
    for (std::string& reading : readings)
        if (!isSyllable(reading))
            reading.clear();
    return readings;
}

std::size_t codePointLength(char lead)
{
    const auto byte = static_cast<unsigned char>(lead);
    return byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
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
    const auto add = [&](std::string_view spelling, std::string_view reading, bool numeric) {
        if (addToken(spelling, reading, numeric, first))
            first = false;
    };
    for (std::size_t at = 0; at < text.size();) {
        if (isHan(text[at])) {
            std::size_t end = at;
            while (end < text.size() && isHan(text[end]))
                ++end;
            const std::span<const UChar32> run(text.data() + at, end - at);
            const std::vector<std::string> readings = readingsOf(run);
            for (std::size_t i = 0; i < run.size(); ++i)
                add(utf8Of(icu::UnicodeString(run[i])), readings[i], false);
            at = end;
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

bool SearchKey::addToken(std::string_view text, std::string_view reading, bool numeric, bool startsName)
{
    constexpr std::size_t longest = std::numeric_limits<std::uint16_t>::max();
    if (text.empty() || text.size() > longest || reading.size() > longest)
        return false;  // too long to be typed; the substring search still sees it
    Token token;
    token.text = static_cast<std::uint32_t>(spellings_.size());
    token.textLength = static_cast<std::uint16_t>(text.size());
    token.readingLength = static_cast<std::uint16_t>(reading.size());
    const std::string_view spelling = reading.empty() ? text : reading;
    token.initialLength = numeric ? 0 : static_cast<std::uint8_t>(codePointLength(spelling.front()));
    token.startsName = startsName || tokens_.empty();
    spellings_.append(text);
    spellings_.append(reading);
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
        const std::string_view reading = spellings.substr(token.text + token.textLength, token.readingLength);
        const std::string_view initial = (reading.empty() ? text : reading).substr(0, token.initialLength);
        const std::span<std::uint64_t> current = positions.current();
        for (std::size_t word = 0; word < current.size(); ++word) {
            for (std::uint64_t bits = current[word]; bits != 0; bits &= bits - 1) {
                const std::size_t at = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                const std::string_view rest = q.substr(at);
                // The rest of the query ends inside this token: a prefix of one of its spellings.
                if (text.starts_with(rest) || (!reading.empty() && reading.starts_with(rest)))
                    return true;
                // Otherwise a whole spelling or the initial is consumed and the next token goes on.
                if (rest.starts_with(text))
                    positions.addNext(at + text.size());
                if (!reading.empty() && rest.starts_with(reading))
                    positions.addNext(at + reading.size());
                if (!initial.empty() && rest.starts_with(initial))
                    positions.addNext(at + initial.size());
            }
        }
        positions.advance();
    }
    return false;
}

}  // namespace lilanbao::text
