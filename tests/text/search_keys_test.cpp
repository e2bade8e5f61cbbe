#include "text/search_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace lilanbao::text {
namespace {

struct Item {
    std::string id;
    std::string title;
    std::string owner;
    std::string bundleID;
};

const std::vector<Item>& fixture()
{
    static const std::vector<Item> items = {
        {"tomato", "25:00", "番茄钟", "com.example.tomato"},
        {"netpulse", "NetPulse", "NetPulse", "com.example.netpulse"},
        {"netease", "网易云音乐", "网易云音乐", "com.netease.163music"},
        {"bank", "银行助手", "银行助手", "com.bank.helper"},
        {"reminder", "重要提醒", "提醒事项", "com.reminders"},
        {"wechat", "微信", "WeChat", "com.tencent.xinWeChat"},
        {"clipnest", "Clip Nest", "Clip Nest", "io.clipnest.app"},
        {"happy", "快乐时光", "快乐时光", "com.example.happyhours"},
        {"istat", "iStat Menus", "iStat Menus", "com.bjango.istatmenus"},
        {"dns", "DNSWatch", "Menu-Bar Tidy", "org.tidy.dnswatch"},
        {"xian", "西安地图", "西安地图", "com.maps.xian"},
        {"prophet", "先知", "先知", "com.prophet"},
        {"annie", "安妮相机", "安妮相机", "com.annie.camera"},
    };
    return items;
}

std::set<std::string> found(std::string_view query)
{
    const SearchQuery parsed(query);
    std::set<std::string> ids;
    for (const Item& item : fixture())
        if (matches(SearchKey({item.title, item.owner}, {item.bundleID}), parsed))
            ids.insert(item.id);
    return ids;
}

bool finds(std::string_view name, std::string_view query)
{
    return matches(SearchKey({std::string(name)}), SearchQuery(query));
}

TEST(search_keys, queries_find_exactly_these_items)
{
    std::set<std::string> everything;
    for (const Item& item : fixture())
        everything.insert(item.id);

    struct Case {
        std::string query;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Nothing typed, or only spaces: every item.
        {"", everything},
        {"   ", everything},

        // Substrings of any field, as before.
        {"Pulse", {"netpulse"}},
        {"com.example", {"tomato", "netpulse", "happy"}},
        {"茄钟", {"tomato"}},
        {"25:00", {"tomato"}},
        {"clip nest", {"clipnest"}},
        {"xinwechat", {"wechat"}},

        // Pinyin, whole or as initials, in any case and with spaces; 茄 reads jiā (see below).
        {"fanjiazhong", {"tomato"}},
        {"fanjia", {"tomato"}},
        {"fan jia", {"tomato"}},
        {"FanJia", {"tomato"}},
        {"fjz", {"tomato"}},
        {"fanjz", {"tomato"}},
        {"fjzhong", {"tomato"}},
        {"fanjiazh", {"tomato"}},
        {"wyy", {"netease"}},
        {"wangyiyun", {"netease"}},
        {"yxzs", {"bank"}},
        {"zytx", {"reminder"}},
        {"txsx", {"reminder"}},
        {"klsg", {"happy"}},
        {"weixin", {"wechat"}},
        {"wx", {"wechat"}},

        // Han characters and pinyin mixed.
        {"番茄z", {"tomato"}},
        {"番jz", {"tomato"}},
        {"fj钟", {"tomato"}},
        {"fanjia钟", {"tomato"}},
        {"网yy", {"netease"}},
        {"wy云", {"netease"}},

        // Latin word initials: at spaces, punctuation, camel case and before an acronym's last capital.
        {"np", {"netpulse"}},
        {"netp", {"netpulse"}},
        {"net pulse", {"netpulse"}},
        {"net-pulse", {"netpulse"}},
        {"NP", {"netpulse"}},
        {"wc", {"wechat"}},
        {"cn", {"clipnest"}},
        {"clipn", {"clipnest"}},
        {"ism", {"istat"}},
        {"sm", {"istat"}},
        {"dw", {"dns"}},
        {"dnsw", {"dns"}},
        {"mbt", {"dns"}},

        // Numbers are consumed whole, or by a prefix at the end; never by their first digit.
        {"2500", {"tomato"}},
        {"25", {"tomato"}},
        {"20", {}},

        // More than one way to cut the query into syllables: xi+an, xian, an+ni, a+ni.
        {"xian", {"xian", "prophet", "annie", "reminder"}},  // 相, 项 xiang: a prefix at the end
        {"xiandt", {"xian"}},
        {"xadt", {"xian"}},
        {"xianz", {"prophet"}},
        {"anni", {"annie"}},
        {"ani", {"annie"}},
        {"anixj", {"annie"}},

        // Initials that are not a run of consecutive tokens of one name.
        {"fqx", {}},
        {"fjx", {}},
        {"zf", {}},
        {"nq", {}},
        {"pnet", {}},
        {"fz", {}},
        {"00fan", {}},    // the title's last token does not run on into the owner
        {"cenet", {}},    // a bundle ID is searched as a substring only
        {"network", {}},  // a prefix only at the end of the query
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.query), c.expected) << "query \"" << c.query << "\"";
}

// ICU's Han-Latin transliterator gives each character one reading, whatever the word, except for
// a handful of words it knows (重庆, 藏文, 秘鲁). So 银行 is "yinxing", 音乐 "yinle", 番茄 "fanjia".
// The other reading does not match. Tone marks are dropped and ü is written u (绿 "lu", not "lv").
TEST(search_keys, han_characters_have_one_reading_from_icu)
{
    struct Case {
        std::string name;
        std::string matching;
        std::string notMatching;
    };
    const std::vector<Case> cases = {
        {"银行", "yinxing", "yinhang"},
        {"银行", "yx", "yh"},
        {"重要", "zhongyao", "chongyao"},
        {"快乐", "kuaile", "kuaiyue"},
        {"音乐", "yinle", "yinyue"},
        {"番茄", "fanjia", "fanqie"},
        {"番茄", "fj", "fq"},
        {"长城", "zhangcheng", "changcheng"},
        {"绿", "lu", "lv"},
        // Word context: 重 before 庆 reads chóng.
        {"重庆", "chongqing", "zhongqing"},
        {"重庆", "cq", "zq"},
        {"藏文", "zangwen", "cangwen"},
        {"西藏", "xicang", "xizang"},
        {"秘鲁", "bilu", "milu"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(finds(c.name, c.matching)) << c.name << " by " << c.matching;
        EXPECT_FALSE(finds(c.name, c.notMatching)) << c.name << " by " << c.notMatching;
    }
}

TEST(search_keys, han_run_context_is_kept_inside_longer_text)
{
    // The characters are read as one run, so the context still applies next to other text.
    EXPECT_TRUE(finds("Metro 重庆地铁 2", "mcqdt2"));
    EXPECT_TRUE(finds("我爱重庆", "waichongqing"));
    // A space ends the run: the characters are read apart.
    EXPECT_TRUE(finds("重 庆", "zhongqing"));
}

TEST(search_keys, long_names_and_queries)
{
    // Past the positions kept on the stack (256 bytes of query).
    std::string name;
    std::string pinyin;
    for (int i = 0; i < 40; ++i) {
        name += "番茄钟";
        pinyin += "fanjiazhong";
    }
    ASSERT_GT(pinyin.size(), 256u);
    EXPECT_TRUE(finds(name, pinyin));
    EXPECT_TRUE(finds(name, "jiazhong" + pinyin.substr(11)));
    EXPECT_FALSE(finds(name, pinyin + "f"));
    EXPECT_FALSE(finds(name, pinyin.substr(0, 300) + "x" + pinyin.substr(301)));
}

TEST(search_keys, odd_text)
{
    // Broken UTF-8 reads as U+FFFD, which separates words.
    EXPECT_TRUE(finds("Net\xFFPulse\xC3", "np"));
    EXPECT_FALSE(finds("NetPulse", "\xFF"));
    // Punctuation alone is searched as a substring only.
    EXPECT_TRUE(finds("Menu-Bar", "-"));
    EXPECT_FALSE(finds("Menu Bar", "-"));
    // Canonically equivalent spellings match, and a combining mark stays in its word.
    EXPECT_TRUE(finds("Cafe\xCC\x81 Bar", "caf\xC3\xA9"));
    EXPECT_TRUE(finds("Cax\xCC\x81"
                      "e Bar",
                      "cb"));
    EXPECT_FALSE(finds("Cax\xCC\x81"
                       "e Bar",
                       "ceb"));
    // Full case folding on both sides.
    EXPECT_TRUE(finds("Straße Karte", "strassek"));
    EXPECT_TRUE(finds("ΣΟΦΙΑ", "σοφια"));

    EXPECT_TRUE(SearchQuery("").empty());
    EXPECT_TRUE(SearchQuery(" \t ").empty());
    EXPECT_FALSE(SearchQuery("-").empty());
    EXPECT_TRUE(matches(SearchKey({}), SearchQuery("")));
    EXPECT_FALSE(matches(SearchKey({}), SearchQuery("a")));
}

}  // namespace
}  // namespace lilanbao::text
