#pragma once

// Names of applications common on Chinese Macs, each with the reading its users have in mind.
// Shared by the search tests (every name must be found by its reading) and bench/
// search_false_hits.cpp (what short queries find that the reading does not).

#include <string>
#include <vector>

namespace lilanbao::testing {

struct ApplicationName {
    std::string name;
    // One syllable per Han character, lower case with ü written v; words and numbers that are not
    // Han as the search cuts them, each with a capital or a digit in it ("QQ", "To Do", "12306").
    std::string reading;
};

inline const std::vector<ApplicationName>& applicationNames()
{
    static const std::vector<ApplicationName> names = {
        {"网易云音乐", "wang yi yun yin yue"},
        {"QQ音乐", "QQ yin yue"},
        {"酷狗音乐", "ku gou yin yue"},
        {"酷我音乐", "ku wo yin yue"},
        {"汽水音乐", "qi shui yin yue"},
        {"招商银行", "zhao shang yin hang"},
        {"中国银行", "zhong guo yin hang"},
        {"工商银行", "gong shang yin hang"},
        {"建设银行", "jian she yin hang"},
        {"农业银行", "nong ye yin hang"},
        {"重庆银行", "chong qing yin hang"},
        {"银行助手", "yin hang zhu shou"},
        {"长江证券", "chang jiang zheng quan"},
        {"华泰证券", "hua tai zheng quan"},
        {"同花顺", "tong hua shun"},
        {"番茄钟", "fan qie zhong"},
        {"番茄ToDo", "fan qie To Do"},
        {"微信", "wei xin"},
        {"企业微信", "qi ye wei xin"},
        {"钉钉", "ding ding"},
        {"飞书", "fei shu"},
        {"腾讯会议", "teng xun hui yi"},
        {"腾讯文档", "teng xun wen dang"},
        {"腾讯视频", "teng xun shi pin"},
        {"百度网盘", "bai du wang pan"},
        {"阿里云盘", "a li yun pan"},
        {"印象笔记", "yin xiang bi ji"},
        {"有道词典", "you dao ci dian"},
        {"有道云笔记", "you dao yun bi ji"},
        {"欧路词典", "ou lu ci dian"},
        {"滴答清单", "di da qing dan"},
        {"重要提醒", "zhong yao ti xing"},
        {"提醒事项", "ti xing shi xiang"},
        {"备忘录", "bei wang lu"},
        {"快乐时光", "kuai le shi guang"},
        {"西安地图", "xi an di tu"},
        {"高德地图", "gao de di tu"},
        {"百度地图", "bai du di tu"},
        {"哔哩哔哩", "bi li bi li"},
        {"爱奇艺", "ai qi yi"},
        {"优酷", "you ku"},
        {"QQ邮箱", "QQ you xiang"},
        {"抖音", "dou yin"},
        {"快手", "kuai shou"},
        {"小红书", "xiao hong shu"},
        {"知乎", "zhi hu"},
        {"微博", "wei bo"},
        {"支付宝", "zhi fu bao"},
        {"淘宝", "tao bao"},
        {"京东", "jing dong"},
        {"美团", "mei tuan"},
        {"大众点评", "da zhong dian ping"},
        {"携程旅行", "xie cheng lv xing"},
        {"去哪儿旅行", "qu na er lv xing"},
        {"铁路12306", "tie lu 12306"},
        {"豆瓣", "dou ban"},
        {"得到", "de dao"},
        {"喜马拉雅", "xi ma la ya"},
        {"夸克", "kua ke"},
        {"迅雷", "xun lei"},
        {"搜狗输入法", "sou gou shu ru fa"},
        {"讯飞输入法", "xun fei shu ru fa"},
        {"石墨文档", "shi mo wen dang"},
        {"WPS Office", "WPS Office"},
        {"朝夕日历", "zhao xi ri li"},
        {"万年历", "wan nian li"},
        {"乐播投屏", "le bo tou ping"},
        {"行者", "xing zhe"},
        {"长图拼接", "chang tu pin jie"},
        {"绿色壁纸", "lv se bi zhi"},
        {"降噪助手", "jiang zao zhu shou"},
        {"音量调节", "yin liang tiao jie"},
        {"调色板", "tiao se ban"},
        {"屏幕录制", "ping mu lu zhi"},
        {"剪映", "jian ying"},
        {"便签", "bian qian"},
        {"计算器", "ji suan qi"},
        {"天气", "tian qi"},
        {"度小满", "du xiao man"},
        {"还呗", "huan bei"},
    };
    return names;
}

}  // namespace lilanbao::testing
