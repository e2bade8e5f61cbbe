#include "text/pinyin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The generated arrays (in the build tree):
//   kSyllableText / kSyllableStart: the sorted syllables, concatenated, and where each starts;
//     kSyllableStart has one more entry, the end of the last.
//   kCharacters: (code point << kValueBits) | value, sorted by code point. A value below the number
//     of syllables is the character's one reading; any other is the index in kReadingLists of a
//     count followed by that many syllables, the primary first.
//   kReadingLists: first the identity 0..N-1 (so one reading is a list of one in place), then the
//     lists of characters with several readings.
//   kWordCharacters / kWordStart: each word's characters as (code point << kValueBits) | syllable
//     of the word's reading, words sorted by their characters and then their readings; word i is
//     [kWordStart[i], kWordStart[i + 1]).
#include "text/pinyin_table.inc"

namespace lilanbao::text::pinyin {
namespace {

using namespace table;

constexpr std::size_t syllableCount = std::size(kSyllableStart) - 1;
constexpr std::size_t wordCount = std::size(kWordStart) - 1;
constexpr std::uint32_t valueMask = (std::uint32_t{1} << kValueBits) - 1;

static_assert(std::size(kReadingLists) >= syllableCount);
static_assert(std::size(kSyllableText) - 1 == kSyllableStart[syllableCount]);

char32_t codePointOf(std::uint32_t packed)
{
    return static_cast<char32_t>(packed >> kValueBits);
}

// The characters of word `word` against `text`: negative, zero or positive as the word sorts
// before, equal to or after it.
int compareWord(std::size_t word, std::span<const char32_t> text)
{
    const std::span<const std::uint32_t> characters(kWordCharacters + kWordStart[word], kWordCharacters + kWordStart[word + 1]);
    const std::size_t common = std::min(characters.size(), text.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char32_t c = codePointOf(characters[i]);
        if (c != text[i])
            return c < text[i] ? -1 : 1;
    }
    return characters.size() < text.size() ? -1 : characters.size() > text.size() ? 1 : 0;
}

// The first word not sorting before `text`.
std::size_t firstWordFrom(std::span<const char32_t> text)
{
    std::size_t low = 0;
    std::size_t high = wordCount;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (compareWord(middle, text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace

std::string_view spelling(Syllable syllable)
{
    if (syllable >= syllableCount)
        return {};
    return std::string_view(kSyllableText + kSyllableStart[syllable], kSyllableStart[syllable + 1] - kSyllableStart[syllable]);
}

std::span<const Syllable> readingsOf(char32_t c)
{
    const std::uint32_t* const end = std::end(kCharacters);
    const std::uint32_t* const found = std::lower_bound(std::begin(kCharacters), end, c,
                                                        [](std::uint32_t packed, char32_t wanted) { return codePointOf(packed) < wanted; });
    if (found == end || codePointOf(*found) != c)
        return {};
    const std::uint32_t value = *found & valueMask;
    if (value < syllableCount)
        return std::span<const Syllable>(kReadingLists + value, 1);
    return std::span<const Syllable>(kReadingLists + value + 1, kReadingLists[value]);
}

void CharacterReadings::add(Syllable syllable)
{
    const std::span<const Syllable> present = syllables();
    if (count_ == capacity || std::find(present.begin(), present.end(), syllable) != present.end())
        return;
    syllables_[count_++] = syllable;
}

void readRun(std::span<const char32_t> run, std::vector<CharacterReadings>& out)
{
    out.assign(run.size(), CharacterReadings{});
    // Words are kept only when one of their characters has several readings: where no character
    // of a stretch has, no word can be there.
    std::vector<bool> several(run.size());
    std::vector<bool> inWord(run.size());
    for (std::size_t i = 0; i < run.size(); ++i)
        several[i] = readingsOf(run[i]).size() > 1;

    for (std::size_t start = 0; start < run.size(); ++start) {
        bool any = false;
        const std::size_t longest = std::min(kLongestWord, run.size() - start);
        for (std::size_t length = 1; length <= longest; ++length) {
            any = any || several[start + length - 1];
            if (length < 2 || !any)
                continue;
            const std::span<const char32_t> text = run.subspan(start, length);
            for (std::size_t word = firstWordFrom(text); word < wordCount && compareWord(word, text) == 0; ++word) {
                for (std::size_t i = 0; i < length; ++i) {
                    out[start + i].add(static_cast<Syllable>(kWordCharacters[kWordStart[word] + i] & valueMask));
                    inWord[start + i] = true;
                }
            }
        }
    }

    for (std::size_t i = 0; i < run.size(); ++i) {
        const std::span<const Syllable> own = readingsOf(run[i]);
        if (!inWord[i]) {
            for (const Syllable s : own)
                out[i].add(s);
        } else if (!own.empty()) {
            // The primary reading too, so that what ICU's one reading found is still found; it
            // goes first, as it is the likelier.
            CharacterReadings ordered;
            ordered.add(own.front());
            for (const Syllable s : out[i].syllables())
                ordered.add(s);
            out[i] = ordered;
        }
    }
}

TableSize tableSize()
{
    TableSize size;
    size.characters = sizeof kCharacters + sizeof kReadingLists;
    size.words = sizeof kWordCharacters + sizeof kWordStart;
    size.syllables = sizeof kSyllableText + sizeof kSyllableStart;
    size.characterCount = std::size(kCharacters);
    size.wordCount = wordCount;
    return size;
}

}  // namespace lilanbao::text::pinyin
