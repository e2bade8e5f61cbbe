// What short queries find among common application names, against what their users mean.
//
// For every query of two and of three letters a–z, each name of tests/support/application_names.h
// is found or not in three ways: by the search (text::matches), by the one reading its users have
// in mind, and by ICU's Han-Latin reading (one reading per character, the run read whole), which
// is how the search read Han characters before the pinyin table. A false hit is a name found that
// the intended reading does not find; a miss is the other way round. The two readings are matched
// by the same rule as the search (whole syllable or initial, the last by a prefix, v or u for ü),
// which is checked by also matching the search's own readings that way.
//
// Usage: search_false_hits [--list]   (--list prints every false hit and miss of the search)
#include "support/application_names.h"
#include "text/pinyin.h"
#include "text/search_keys.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace lilanbao;

struct Token {
    std::vector<std::string> spellings;
    bool numeric = false;
};
using Tokens = std::vector<Token>;

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A Han syllable of the intended reading is all lower case; anything else stands for itself.
bool isSyllable(std::string_view word)
{
    for (const char c : word)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

bool agrees(char typed, char spelled)
{
    return typed == spelled || (spelled == 'v' && typed == 'u');
}

// The search's rule over `tokens`: consumed one after the other from any token, each by a whole
// spelling or its initial (not a number's), the last by a prefix of a spelling.
bool spelledBy(const Tokens& tokens, std::string_view query)
{
    std::set<std::size_t> current;
    for (const Token& token : tokens) {
        current.insert(0);
        std::set<std::size_t> next;
        for (const std::size_t at : current) {
            const std::string_view rest = query.substr(at);
            for (const std::string& spelling : token.spellings) {
                std::size_t agreed = 0;
                while (agreed < rest.size() && agreed < spelling.size() && agrees(rest[agreed], spelling[agreed]))
                    ++agreed;
                if (agreed == rest.size())
                    return true;
                if (agreed == spelling.size())
                    next.insert(at + spelling.size());
                if (!token.numeric && rest.front() == spelling.front())
                    next.insert(at + 1);
            }
        }
        current = std::move(next);
    }
    return false;
}

std::vector<UChar32> codePoints(const std::string& utf8)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    std::vector<UChar32> out;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
        out.push_back(text.char32At(i));
    return out;
}

bool isHan(UChar32 c)
{
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN;
}

// The runs of Han characters of `name`, in order.
std::vector<std::vector<UChar32>> hanRuns(const std::string& name)
{
    std::vector<std::vector<UChar32>> runs;
    bool inRun = false;
    for (const UChar32 c : codePoints(name)) {
        if (isHan(c)) {
            if (!inRun)
                runs.emplace_back();
            runs.back().push_back(c);
        }
        inRun = isHan(c);
    }
    return runs;
}

std::string icuReading(icu::Transliterator& transliterator, const std::vector<UChar32>& characters)
{
    icu::UnicodeString text;
    for (const UChar32 c : characters)
        text.append(c);
    transliterator.transliterate(text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Each Han character's spellings, in the order of the name: ICU's (the run whole, or each
// character alone where the run's syllables do not line up) or the search's own.
std::vector<std::vector<std::string>> icuSpellings(icu::Transliterator& transliterator, const std::string& name)
{
    std::vector<std::vector<std::string>> out;
    for (const std::vector<UChar32>& run : hanRuns(name)) {
        std::vector<std::string> syllables = words(icuReading(transliterator, run));
        if (syllables.size() != run.size()) {
            syllables.clear();
            for (const UChar32 c : run)
                syllables.push_back(icuReading(transliterator, {c}));
        }
        for (const std::string& s : syllables)
            out.push_back({s});
    }
    return out;
}

std::vector<std::vector<std::string>> searchSpellings(const std::string& name)
{
    std::vector<std::vector<std::string>> out;
    std::vector<text::pinyin::CharacterReadings> readings;
    for (const std::vector<UChar32>& run : hanRuns(name)) {
        const std::vector<char32_t> characters(run.begin(), run.end());
        text::pinyin::readRun(characters, readings);
        for (const text::pinyin::CharacterReadings& r : readings) {
            out.emplace_back();
            for (const text::pinyin::Syllable s : r.syllables())
                out.back().emplace_back(text::pinyin::spelling(s));
        }
    }
    return out;
}

// The intended reading's tokens, with the Han syllables replaced by `han` when given.
Tokens tokensOf(const std::string& reading, const std::vector<std::vector<std::string>>* han)
{
    Tokens tokens;
    std::size_t next = 0;
    for (const std::string& word : words(reading)) {
        Token token;
        if (!isSyllable(word)) {
            token.spellings = {lower(word)};
            token.numeric = word.front() >= '0' && word.front() <= '9';
        } else if (han) {
            token.spellings = han->at(next++);
        } else {
            token.spellings = {word};
        }
        tokens.push_back(token);
    }
    if (han && next != han->size()) {
        std::fprintf(stderr, "the reading %s does not give each Han character one syllable\n", reading.c_str());
        std::exit(1);
    }
    return tokens;
}

struct Name {
    std::string text;
    std::string folded;  // for the substring search
    text::SearchKey key;
    Tokens intended;
    Tokens icu;
    Tokens search;
};

bool byRule(const Name& name, const Tokens& tokens, const std::string& query)
{
    return name.folded.find(query) != std::string::npos || spelledBy(tokens, query);
}

struct Count {
    int queries = 0;
    int searchFalse = 0;
    int searchMissed = 0;
    int icuFalse = 0;
    int icuMissed = 0;
    int ruleDisagrees = 0;  // the search against its own readings matched here: must stay 0
};

void tally(const std::vector<Name>& names, const std::string& query, Count& count, bool list)
{
    ++count.queries;
    const text::SearchQuery parsed(query);
    for (const Name& name : names) {
        const bool intended = byRule(name, name.intended, query);
        const bool search = text::matches(name.key, parsed);
        const bool icu = byRule(name, name.icu, query);
        count.searchFalse += search && !intended;
        count.searchMissed += intended && !search;
        count.icuFalse += icu && !intended;
        count.icuMissed += intended && !icu;
        count.ruleDisagrees += search != byRule(name, name.search, query);
        if (list && search != intended)
            std::printf("  %-4s %s %s\n", query.c_str(), search ? "finds" : "misses", name.text.c_str());
    }
}

void report(const char* what, const Count& count)
{
    std::printf("%s (%d queries): search %d false, %d missed; ICU's one reading %d false, %d missed\n", what, count.queries,
                count.searchFalse, count.searchMissed, count.icuFalse, count.icuMissed);
    if (count.ruleDisagrees != 0)
        std::printf("  the search and this program's copy of its rule disagree %d times: the figures above are wrong\n",
                    count.ruleDisagrees);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool list = argc > 1 && std::strcmp(argv[1], "--list") == 0;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> transliterator(
        icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "no Han-Latin transliterator: %s\n", u_errorName(status));
        return 1;
    }

    std::vector<Name> names;
    int unfound = 0;
    for (const testing::ApplicationName& application : testing::applicationNames()) {
        const auto icu = icuSpellings(*transliterator, application.name);
        const auto search = searchSpellings(application.name);
        names.push_back({application.name, lower(application.name), text::SearchKey({application.name}),
                         tokensOf(application.reading, nullptr), tokensOf(application.reading, &icu),
                         tokensOf(application.reading, &search)});
        // Found by the whole reading and by its initials (a number whole)?
        std::string whole;
        std::string initials;
        for (const Token& token : names.back().intended) {
            whole += token.spellings.front();
            initials += token.numeric ? token.spellings.front() : token.spellings.front().substr(0, 1);
        }
        for (const std::string& query : {whole, initials}) {
            if (!text::matches(names.back().key, text::SearchQuery(query))) {
                std::printf("not found: %s by \"%s\"\n", application.name.c_str(), query.c_str());
                ++unfound;
            }
        }
    }
    std::printf("%zu names; %d of them not found by their whole reading or its initials\n", names.size(), unfound);

    Count two;
    Count three;
    for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
            tally(names, std::string{a, b}, two, list);
            for (char c = 'a'; c <= 'z'; ++c)
                tally(names, std::string{a, b, c}, three, list);
        }
    }
    report("two letters", two);
    report("three letters", three);
    return two.ruleDisagrees == 0 && three.ruleDisagrees == 0 && unfound == 0 ? 0 : 1;
}
