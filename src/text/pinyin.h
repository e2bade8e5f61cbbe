#pragma once

// The readings of Han characters, from a table generated at build time (scripts/
// generate_pinyin_table.py) out of Unihan's kMandarin, kTGHZ2013 and kXHC1983 fields and Rime's
// pinyin_simp word list. Nothing is read at run time.
//
// A syllable is toneless lower-case ASCII with ü written v: 绿 lv and lu, 略 lve, 行 xing, hang
// and heng. A character's primary reading (kMandarin, the one ICU's Han-Latin gives) comes first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lilanbao::text::pinyin {

// An index into the table's sorted syllables.
using Syllable = std::uint16_t;

std::string_view spelling(Syllable syllable);

// The readings of one character: the primary first, then the other modern readings, no repeats.
// Empty when the table has none (most of the rare extension blocks, and everything not Han).
std::span<const Syllable> readingsOf(char32_t c);

// The syllables a search takes for one character of a name, without repeats.
class CharacterReadings {
public:
    // No character has more than 4 modern readings; a word can add one that is not among them.
    static constexpr std::size_t capacity = 8;

    std::span<const Syllable> syllables() const { return std::span<const Syllable>(syllables_).first(count_); }
    // Ignored when already there, or when full.
    void add(Syllable syllable);

private:
    std::array<Syllable, capacity> syllables_{};
    std::size_t count_ = 0;
};

// The readings of each character of `run`, consecutive Han characters of one name, into `out`
// (one entry per character, the previous content replaced). A character inside a dictionary word
// that occurs in the run is read as that word reads it (every such word, where they overlap) and
// by its primary reading; any other character by each of its modern readings. So 银行 gives 行 hang
// and xing but not heng, and 行 alone all three.
void readRun(std::span<const char32_t> run, std::vector<CharacterReadings>& out);

// What the compiled table occupies, in bytes.
struct TableSize {
    std::size_t characters = 0;  // one packed entry per character, with the lists of several readings
    std::size_t words = 0;       // the dictionary words
    std::size_t syllables = 0;
    std::size_t characterCount = 0;
    std::size_t wordCount = 0;
};
TableSize tableSize();

}  // namespace lilanbao::text::pinyin
