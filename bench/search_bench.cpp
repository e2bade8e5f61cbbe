// The settings window's search over 1,000 items: making the keys when the items change, and one
// keystroke (the query made, every key tried), which must stay well under a millisecond. The
// context lines at the top give what the compiled pinyin table occupies.
#include "text/pinyin.h"
#include "text/search_keys.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

using namespace lilanbao::text;

// What one search key is made from, kept as plain text so that making the items and making their
// keys can be timed apart.
struct Fields {
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
};

// Half the items have Chinese names of two or three words, half camel-case or spaced Latin ones.
std::vector<Fields> items()
{
    static const char* chinese[] = {"番茄", "时钟", "网易",   "音乐",   "银行", "助手", "提醒", "微信", "快乐", "时光",
                                    "天气", "日历", "剪贴板", "翻译",   "词典", "截图", "录屏", "电池", "网络", "监控",
                                    "笔记", "待办", "邮件",   "输入法", "云盘", "同步", "备份", "壁纸", "音量", "蓝牙",
                                    "西安", "地图", "相机",   "重要",   "事项", "百度", "钉钉", "飞书"};
    static const char* latin[] = {"Net",   "Pulse", "Clip", "Nest", "Menu", "Bar",     "Tidy",  "Stat",  "Battery", "Monitor",
                                  "Cloud", "Sync",  "Drop", "Box",  "Time", "Tracker", "Focus", "Clock", "Note",    "Task",
                                  "Mail",  "Key",   "Lock", "VPN",  "Dock", "Screen",  "Shot",  "Color", "Picker",  "Weather"};
    // The fixed seed gives the same items on each call and each run of a build, so timings can be
    // compared and both benchmarks work on equal items.
    std::mt19937 random(7);
    // Taking the list by reference keeps its array type, which std::size needs; a copy would decay
    // to a pointer.
    const auto pick = [&](const auto& words) { return std::string(words[random() % std::size(words)]); };
    std::vector<Fields> out;
    for (int i = 0; i < 1000; ++i) {
        std::string title;
        std::string owner;
        const std::string vendor = pick(latin);
        // Takes 20 items (0, 50, … 950), all even, so they come out of the Chinese half: 480 other
        // Chinese items and 500 Latin ones remain.
        if (i % 50 == 0) {
            title = owner = "截图录屏" + pick(chinese);  // something for the pinyin queries to find
        } else if (i % 2 == 0) {
            title = pick(chinese) + pick(chinese) + (random() % 2 ? pick(chinese) : "");
            // About two times in three the owner repeats the title, so many items carry the same
            // name twice.
            owner = random() % 3 ? title : pick(chinese) + pick(chinese);
        } else {
            title = pick(latin) + (random() % 3 ? "" : " ") + pick(latin);
            owner = random() % 3 ? title : pick(latin) + pick(latin);
        }
        // The index keeps identifiers distinct even when vendors repeat: item 8 with vendor Net
        // gets "com.Net8.app1".
        out.push_back({{title, owner}, {"com." + vendor + std::to_string(i) + ".app" + std::to_string(i % 7)}});
    }
    return out;
}

const std::vector<SearchKey>& keys()
{
    // Made once, at the first call, and shared by all the keystroke benchmarks.
    static const std::vector<SearchKey> made = [] {
        std::vector<SearchKey> all;
        for (const Fields& item : items())
            all.emplace_back(item.names, item.identifiers);
        return all;
    }();
    return made;
}

void BuildKeys(benchmark::State& state)
{
    const std::vector<Fields> fields = items();
    for (auto _ : state) {
        std::vector<SearchKey> all;
        // Room for all keys up front, so the vector's regrowth is not counted as the cost of
        // making them.
        all.reserve(fields.size());
        for (const Fields& item : fields)
            all.emplace_back(item.names, item.identifiers);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(fields.size()));
}
BENCHMARK(BuildKeys)->Unit(benchmark::kMillisecond);

// Fetches the keys before the timed loop, so the first query to run does not pay for building
// them.
void Keystroke(benchmark::State& state, const char* typed)
{
    const std::vector<SearchKey>& all = keys();
    std::size_t kept = 0;
    for (auto _ : state) {
        // Made anew in each pass, because every keystroke changes the typed text.
        const SearchQuery query(typed);
        // Without this reset the count would grow with the number of passes instead of telling how
        // many of the 1,000 items one query keeps.
        kept = 0;
        for (const SearchKey& key : all)
            kept += matches(key, query) ? 1u : 0u;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK_CAPTURE(Keystroke, latin_substring, "ulse")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, latin_initials, "cn")->Unit(benchmark::kMicrosecond);
// The initials of the first three syllables of 截图录屏 (jie tu lu ping), which 20 items are sure to
// contain.
BENCHMARK_CAPTURE(Keystroke, pinyin_initials, "jtl")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, full_pinyin, "jietuluping")->Unit(benchmark::kMicrosecond);
// The same word typed three ways at once: 截 and 录 as characters, tu as a full syllable, p as an
// initial.
BENCHMARK_CAPTURE(Keystroke, mixed, "截tu录p")->Unit(benchmark::kMicrosecond);
// Words whose characters have several readings: 番茄 by qié, 银行 by háng, 音乐 by yuè.
BENCHMARK_CAPTURE(Keystroke, word_reading, "fanqie")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, word_reading_whole, "yinhang")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, word_reading_mixed, "音yue")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, one_letter, "s")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Keystroke, no_match, "qxzv")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    const pinyin::TableSize table = pinyin::tableSize();
    // Adding 512 rounds to the nearest KiB: 1,535 bytes give 1, 1,536 give 2.
    const auto kilobytes = [](std::size_t bytes) { return std::to_string((bytes + 512) / 1024) + " KiB"; };
    benchmark::AddCustomContext("pinyin_table_characters",
                                std::to_string(table.characterCount) + " characters, " + kilobytes(table.characters));
    benchmark::AddCustomContext("pinyin_table_words", std::to_string(table.wordCount) + " words, " + kilobytes(table.words));
    // Also counts the syllables, which have no line of their own, and rounds only after adding, so
    // it need not equal the sum of the lines above.
    benchmark::AddCustomContext("pinyin_table_total", kilobytes(table.characters + table.words + table.syllables));
    // Removes the flags the library knows from argv; what is left is then reported as unrecognized
    // and ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
