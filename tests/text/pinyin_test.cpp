#include "text/pinyin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lilanbao::text::pinyin {
namespace {

std::vector<std::string> spelled(std::span<const Syllable> syllables)
{
    std::vector<std::string> out;
    for (const Syllable s : syllables)
        out.emplace_back(spelling(s));
    return out;
}

std::vector<std::vector<std::string>> readingsOfRun(const std::u32string& run)
{
    std::vector<CharacterReadings> readings;
    readRun(run, readings);
    std::vector<std::vector<std::string>> out;
    for (const CharacterReadings& r : readings)
        out.push_back(spelled(r.syllables()));
    return out;
}

TEST(search_pinyin, characters_have_their_modern_readings_the_primary_first)
{
    struct Case {
        char32_t character;
        std::vector<std::string> readings;  // the primary (kMandarin) first, then in table order
    };
    const std::vector<Case> cases = {
        {U'行', {"xing", "hang", "heng"}},
        {U'长', {"zhang", "chang"}},
        {U'乐', {"le", "yue"}},
        {U'地', {"de", "di"}},  // kMandarin gives two; the first is the primary
        {U'绿', {"lv", "lu"}},  // tones dropped: lǜ and lù
        {U'略', {"lve"}},
        {U'女', {"nv"}},
        {U'一', {"yi"}},  // yī, yí, yì: one toneless syllable
        {U'番', {"fan", "pan"}},
        {U'\u3400', {"qiu"}},        // the table's first character
        {U'\U00020000', {"he"}},     // the first of extension B
        {U'\U00030EDE', {"biang"}},  // the last, past 16 bits of code point
        {U'\u3402', {}},             // Han, but without a modern reading
        {U'A', {}},
        {U'\u3007', {}},  // 〇 has no Unihan reading
    };
    for (const Case& c : cases)
        EXPECT_EQ(spelled(readingsOf(c.character)), c.readings) << "U+" << std::hex << static_cast<unsigned>(c.character);
}

TEST(search_pinyin, a_run_reads_its_words_as_they_read)
{
    struct Case {
        std::u32string run;
        std::vector<std::vector<std::string>> readings;
    };
    const std::vector<Case> cases = {
        {U"", {}},
        // Outside a word: every modern reading.
        {U"行", {{"xing", "hang", "heng"}}},
        // In a word: the primary, then the word's.
        {U"银行", {{"yin"}, {"xing", "hang"}}},
        {U"长江", {{"zhang", "chang"}, {"jiang"}}},
        {U"长大", {{"zhang"}, {"da"}}},
        // Overlapping words: 银行 and 行长.
        {U"银行长", {{"yin"}, {"xing", "hang"}, {"zhang"}}},
        // A word of three (银行家) and one of four (长江证券, 长江 and 证券 too).
        {U"银行家", {{"yin"}, {"xing", "hang"}, {"jia"}}},
        {U"长江证券", {{"zhang", "chang"}, {"jiang"}, {"zheng"}, {"quan"}}},
        // The same character in and out of a word in one run.
        {U"乐快乐", {{"le", "yue"}, {"kuai"}, {"le"}}},
        {U"番茄钟", {{"fan"}, {"jia", "qie"}, {"zhong"}}},
        // A character the table lacks stays empty, and no word is found across it.
        {U"银\u3402行", {{"yin"}, {}, {"xing", "hang", "heng"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readingsOfRun(c.run), c.readings) << c.run.size() << " characters";
}

TEST(search_pinyin, reading_a_run_replaces_what_was_read_before)
{
    std::vector<CharacterReadings> readings;
    readRun(std::u32string(U"银行长"), readings);
    readRun(std::u32string(U"行"), readings);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(spelled(readings[0].syllables()), (std::vector<std::string>{"xing", "hang", "heng"}));
}

TEST(search_pinyin, character_readings_keep_no_repeats_and_stop_when_full)
{
    CharacterReadings r;
    r.add(3);
    r.add(3);
    r.add(1);
    EXPECT_EQ(std::vector<Syllable>(r.syllables().begin(), r.syllables().end()), (std::vector<Syllable>{3, 1}));
    for (Syllable s = 10; s < 30; ++s)
        r.add(s);
    EXPECT_EQ(r.syllables().size(), CharacterReadings::capacity);
    EXPECT_EQ(r.syllables().back(), 15);
}

}  // namespace
}  // namespace lilanbao::text::pinyin
