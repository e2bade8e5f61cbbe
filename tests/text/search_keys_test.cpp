#include "text/search_keys.h"

#include "support/application_names.h"
#include "text/pinyin.h"

#include <gtest/gtest.h>

#include <cctype>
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

        // Pinyin, whole or as initials, in any case and with spaces. 茄 is qié in 番茄 and jiā (ICU's
        // one reading, still found) on its own.
        {"fanqiezhong", {"tomato"}},
        {"fanqie", {"tomato"}},
        {"fan qie", {"tomato"}},
        {"FanQie", {"tomato"}},
        {"fqz", {"tomato"}},
        {"fanqz", {"tomato"}},
        {"fqzhong", {"tomato"}},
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
        {"yinyue", {"netease"}},
        {"wyyyy", {"netease"}},
        {"yinle", {"netease"}},
        {"yinhang", {"bank"}},
        {"yhzs", {"bank"}},
        {"yxzs", {"bank"}},
        {"zytx", {"reminder"}},
        {"txsx", {"reminder"}},
        {"klsg", {"happy"}},
        {"weixin", {"wechat"}},
        {"wx", {"wechat"}},

        // Han characters and pinyin mixed.
        {"番茄z", {"tomato"}},
        {"番qz", {"tomato"}},
        {"番jz", {"tomato"}},
        {"fq钟", {"tomato"}},
        {"fj钟", {"tomato"}},
        {"fanjia钟", {"tomato"}},
        {"网yy", {"netease"}},
        {"wy云", {"netease"}},
        {"网易云yy", {"netease"}},
        {"银h", {"bank"}},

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

        // Readings a character has elsewhere but not in the word it is in: 行 héng, 乐 yuè in 快乐,
        // 重 chóng in 重要, 番 pān in 番茄.
        {"yinheng", {}},
        {"kuaiyue", {}},
        {"chongyao", {}},
        {"panqie", {}},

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

// A character inside a dictionary word reads as the word reads it and by its primary reading;
// elsewhere by each of its modern readings. Tones never matter, and ü is typed v or u.
TEST(search_keys, han_characters_are_read_as_people_read_them)
{
    struct Case {
        std::string name;
        std::vector<std::string> matching;
        std::vector<std::string> notMatching;
    };
    const std::vector<Case> cases = {
        // 行 is háng in 银行, and xíng (its primary reading) stays; héng is another word's.
        {"银行", {"yinhang", "yh", "yinxing", "yx", "YinHang", "yin hang"}, {"yinheng", "yhe"}},
        {"行", {"xing", "hang", "heng", "x", "h"}, {"xang"}},
        {"音乐", {"yinyue", "yy", "yinle", "yl", "yinyu"}, {"yinlue"}},
        {"快乐", {"kuaile", "kl"}, {"kuaiyue", "ky"}},
        {"番茄", {"fanqie", "fq", "fanjia", "fj"}, {"panqie", "pq"}},
        // 长 chang in 长江 and 长城, zhǎng (primary) kept; zhǎng only in 长大, and both on its own.
        {"长江证券", {"changjiang", "cjzq", "changjiangzhengquan", "cjzhengquan", "zhangjiang"}, {"cjzx", "cjq"}},
        {"长城", {"changcheng", "cc", "zhangcheng"}, {"changchan"}},
        {"长大", {"zhangda", "zd"}, {"changda", "cd"}},
        {"长", {"chang", "zhang", "c", "z"}, {"cang"}},
        // 重 chóng in 重庆, zhòng in 重要; both on its own.
        {"重庆", {"chongqing", "cq", "zhongqing", "zq"}, {"chongjing"}},
        {"重要", {"zhongyao", "zy"}, {"chongyao", "cy"}},
        {"重", {"zhong", "chong"}, {}},
        // 藏: no word for 藏文 (every reading), zàng in 西藏.
        {"藏文", {"zangwen", "cangwen", "zw", "cw"}, {}},
        {"西藏", {"xizang", "xicang"}, {"xicong"}},
        {"秘鲁", {"bilu", "milu"}, {"pilu"}},
        // ü typed v or u: 绿 lǜ (and lù), 旅 lǚ, 略 lüè, 女 nǚ; u never stands for ü the other way.
        {"绿", {"lv", "lu", "l"}, {"lü"}},
        {"绿色", {"lvse", "luse", "lvs", "ls"}, {}},
        {"旅行", {"lvxing", "luxing", "lx", "lvx"}, {"lvhang"}},
        {"略", {"lve", "lue", "lv", "lu"}, {"lie"}},
        {"女", {"nv", "nu"}, {"nuu"}},
        {"路", {"lu"}, {"lv", "lve"}},
        // Only modern readings: not the archaic ones of older dictionaries (信 shēn, 百 bó, 番 bō).
        {"微信", {"weixin", "wx"}, {"weishen", "ws"}},
        {"百度", {"baidu", "bd"}, {"bodu", "modu", "baiduo"}},  // 度 duó elsewhere
        {"番", {"fan", "pan"}, {"bo", "po"}},
    };
    for (const Case& c : cases) {
        for (const std::string& query : c.matching)
            EXPECT_TRUE(finds(c.name, query)) << c.name << " by " << query;
        for (const std::string& query : c.notMatching)
            EXPECT_FALSE(finds(c.name, query)) << c.name << " by " << query;
    }
}

TEST(search_keys, words_are_found_inside_longer_text)
{
    // The characters are read as one run, so a word is found next to other text.
    EXPECT_TRUE(finds("Metro 重庆地铁 2", "mcqdt2"));
    EXPECT_TRUE(finds("我爱重庆", "waichongqing"));
    EXPECT_TRUE(finds("中国银行 App", "zgyhapp"));
    EXPECT_TRUE(finds("中国银行 App", "zhongguoyinhang"));
    // Overlapping words each give their reading: 银行 háng, 行长 háng zhǎng; 长 is not cháng.
    EXPECT_TRUE(finds("银行长", "yinhangzhang"));
    EXPECT_TRUE(finds("银行长", "yxz"));
    EXPECT_FALSE(finds("银行长", "yinhangchang"));
    // A space ends the run: 长 and 大 are read apart, each by all its readings.
    EXPECT_TRUE(finds("长 大", "changda"));
    EXPECT_FALSE(finds("长大", "changda"));
    // A word split by a Latin letter is no word either.
    EXPECT_TRUE(finds("快a乐", "kuaiayue"));
}

TEST(search_keys, characters_the_table_lacks_are_read_by_icu)
{
    // 㟥 (U+37E5) has no modern reading; ICU's Han-Latin reads it cén, as the search did before.
    EXPECT_TRUE(finds("㟥", "cen"));
    EXPECT_TRUE(finds("山㟥", "shancen"));
    EXPECT_TRUE(finds("山㟥", "sc"));
    // 㐂 (U+3402) has no reading anywhere: only the character itself finds it.
    EXPECT_TRUE(finds("山㐂水", "s㐂s"));
    EXPECT_FALSE(finds("山㐂水", "ss"));
}

// Every name is found by the reading its users have in mind, whole, by its initials (a number
// whole) and with its first character typed as such.
TEST(search_keys, common_application_names_are_found_by_their_reading)
{
    for (const testing::ApplicationName& application : testing::applicationNames()) {
        std::string whole;
        std::string initials;
        for (std::size_t at = 0; at < application.reading.size();) {
            const std::size_t end = std::min(application.reading.find(' ', at), application.reading.size());
            const std::string word = application.reading.substr(at, end - at);
            whole += word;
            initials += std::isdigit(static_cast<unsigned char>(word.front())) ? word : word.substr(0, 1);
            at = end + 1;
        }
        const std::string first = application.name.substr(0, application.name.front() & 0x80 ? 3 : 1);
        for (const std::string& query : {whole, initials, first + initials.substr(1), application.reading})
            EXPECT_TRUE(finds(application.name, query)) << application.name << " by " << query;
    }
}

// What people type, over the whole list of common names: exactly these are found.
TEST(search_keys, common_application_names_found_by_typical_queries)
{
    const auto found = [](std::string_view query) {
        const SearchQuery parsed(query);
        std::set<std::string> names;
        for (const testing::ApplicationName& application : testing::applicationNames())
            if (matches(SearchKey({application.name}), parsed))
                names.insert(application.name);
        return names;
    };
    const std::set<std::string> music = {"网易云音乐", "QQ音乐", "酷狗音乐", "酷我音乐", "汽水音乐"};
    const std::set<std::string> banks = {"招商银行", "中国银行", "工商银行", "建设银行", "农业银行", "重庆银行", "银行助手"};
    struct Case {
        std::string query;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Music and banks, by the word's reading and by ICU's one reading of it.
        {"yinyue", music},
        {"yinle", music},
        {"音乐", music},
        {"wyy", {"网易云音乐", "酷我音乐"}},  // wǒ yīn yuè too
        {"wyyyy", {"网易云音乐"}},
        {"网易yy", {"网易云音乐"}},
        {"qqyy", {"QQ音乐"}},
        {"QQ音乐", {"QQ音乐"}},
        {"kgyy", {"酷狗音乐"}},
        {"kuwo", {"酷我音乐"}},
        {"yinhang", banks},
        {"yinxing", banks},
        {"yinheng", {}},
        {"zsyh", {"招商银行"}},
        {"zhaoshang", {"招商银行"}},
        {"招商yh", {"招商银行"}},
        {"zgyh", {"中国银行"}},
        {"cqyh", {"重庆银行"}},
        {"chongqing", {"重庆银行"}},
        {"yhzs", {"银行助手"}},
        // 长江证券 by cháng, and by zhǎng, ICU's reading.
        {"changjiang", {"长江证券"}},
        {"cjzq", {"长江证券"}},
        {"长江zq", {"长江证券"}},
        {"cj证券", {"长江证券"}},
        {"zhangjiang", {"长江证券"}},
        {"zhengquan", {"长江证券", "华泰证券"}},
        {"htzq", {"华泰证券"}},
        {"ths", {"同花顺"}},
        // 番茄 qié, and jiā, ICU's reading.
        {"fanqie", {"番茄钟", "番茄ToDo"}},
        {"fqz", {"番茄钟"}},
        {"番茄z", {"番茄钟"}},
        {"fqtd", {"番茄ToDo"}},
        {"fanqietodo", {"番茄ToDo"}},
        {"fanjia", {"番茄钟", "番茄ToDo"}},
        {"panqie", {}},
        // Chat, office, disks and notes.
        {"weixin", {"微信", "企业微信"}},
        {"qywx", {"企业微信"}},
        {"企业wx", {"企业微信"}},
        {"dingding", {"钉钉"}},
        {"feishu", {"飞书", "讯飞输入法"}},  // 飞输 fēi shū
        {"txhy", {"腾讯会议"}},
        {"tengxun", {"腾讯会议", "腾讯文档", "腾讯视频"}},
        {"bdwp", {"百度网盘"}},
        {"baidu", {"百度网盘", "百度地图"}},
        {"alyp", {"阿里云盘"}},
        {"yxbj", {"印象笔记"}},
        {"youdao", {"有道词典", "有道云笔记"}},
        {"ydcd", {"有道词典"}},
        {"cidian", {"有道词典", "欧路词典"}},
        {"ddqd", {"滴答清单"}},
        {"zytx", {"重要提醒"}},
        {"chongyao", {}},
        {"tixing", {"重要提醒", "提醒事项"}},
        {"klsg", {"快乐时光"}},
        {"kuaiyue", {}},
        {"wps", {"WPS Office"}},
        {"office", {"WPS Office"}},
        {"wpso", {"WPS Office"}},
        // Maps, video, shopping, travel.
        {"ditu", {"西安地图", "高德地图", "百度地图"}},
        {"xadt", {"西安地图"}},
        {"gddt", {"高德地图"}},
        {"bilibili", {"哔哩哔哩"}},
        {"blbl", {"哔哩哔哩"}},
        {"aiqiyi", {"爱奇艺"}},
        {"douyin", {"抖音"}},
        {"dy", {"抖音", "有道云笔记"}},  // 有道云: dào yún, in the middle of the name
        {"xhs", {"小红书"}},
        {"zfb", {"支付宝"}},
        {"jd", {"京东"}},
        {"dzdp", {"大众点评"}},
        {"xiecheng", {"携程旅行"}},
        {"lvxing", {"携程旅行", "去哪儿旅行"}},
        {"luxing", {"携程旅行", "去哪儿旅行"}},
        {"lx", {"携程旅行", "去哪儿旅行"}},
        {"qunaer", {"去哪儿旅行"}},
        {"tl12306", {"铁路12306"}},
        {"12306", {"铁路12306"}},
        {"tl1", {"铁路12306"}},
        {"xmly", {"喜马拉雅"}},
        {"srf", {"搜狗输入法", "讯飞输入法"}},
        {"sgsrf", {"搜狗输入法"}},
        // Tools whose names hold a character of several readings.
        {"zhaoxi", {"朝夕日历"}},
        {"zxrl", {"朝夕日历"}},
        {"chaoxi", {"朝夕日历"}},  // 朝 cháo, its primary reading
        {"lebo", {"乐播投屏"}},
        {"yuebo", {"乐播投屏"}},  // 乐播 is no word: 乐 by either reading
        {"xingzhe", {"行者"}},
        {"hangzhe", {}},
        {"changtu", {"长图拼接"}},
        {"ctpj", {"长图拼接"}},
        {"lvse", {"绿色壁纸"}},
        {"luse", {"绿色壁纸"}},
        {"lsbz", {"绿色壁纸"}},
        {"jzzs", {"降噪助手"}},
        {"xiangzao", {}},
        {"tiaojie", {"音量调节"}},
        {"yltj", {"音量调节"}},
        {"tiaoseban", {"调色板"}},
        {"tsb", {"调色板"}},
        {"pmlz", {"屏幕录制"}},
        {"bianqian", {"便签"}},
        {"jsq", {"计算器"}},
        {"dxm", {"度小满"}},
        {"huanbei", {"还呗"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.query), c.expected) << "query \"" << c.query << "\"";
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
