/*
 * Builds the ready-made scenario in code: one display and a row of applications, with their status
 * items and menus. Small helpers fill the common fields, and each application then overrides what
 * sets it apart before it is copied into the list. Between them the entries cover differing cases,
 * such as no label, several items, a submenu, a nested group, no bundle, or not running. Additions
 * should stay within what readScenario() accepts, or a scenario saved from this one could not be
 * read back: unique ids, relative bundle paths and item widths from 1 to 1000.
 */
#include "platform/virtualmac/scenario.h"

namespace lilanbao::virtualmac {
namespace {

// Sets only what nearly each item needs; title, group depth and menu marks are set on the item
// afterwards. A label of nullopt is different from an empty one: writeStatusItem() leaves the key
// out.
ScenarioStatusItem item(std::string identifier, std::optional<std::string> label, double width, std::vector<ScenarioMenuItem> menu)
{
    ScenarioStatusItem status;
    status.identifier = std::move(identifier);
    status.label = std::move(label);
    status.width = width;
    status.menu = std::move(menu);
    return status;
}

ScenarioMenuItem entry(std::string title)
{
    ScenarioMenuItem menuItem;
    menuItem.title = std::move(title);
    return menuItem;
}

// The title stays as constructed; with an empty one, writeMenuItem() shortens the entry to "-".
ScenarioMenuItem separator()
{
    ScenarioMenuItem s;
    s.separator = true;
    return s;
}

// Derives the bundle path and executable name from the display name, so an application kept
// elsewhere must override the path after this call.
ScenarioApplication app(std::string id, std::string bundle, std::string name, std::string glyph, std::string color)
{
    ScenarioApplication a;
    a.id = std::move(id);
    a.bundleIdentifier = std::move(bundle);
    a.name = std::move(name);
    a.icon = {std::move(glyph), std::move(color)};
    // Reads a.name and not `name`, which has been moved from by now. The path has no leading slash
    // because it is relative to the home folder; readScenario() refuses absolute ones.
    a.bundlePath = "Applications/" + a.name + ".app";
    a.executableName = a.name;
    return a;
}

}  // namespace

Scenario defaultScenario()
{
    Scenario scenario;
    scenario.displays = {ScenarioDisplay{1, true, {0, 0, 1512, 982}, true, true}};

    // A reference into the scenario. push_back() copies, so each application has to be complete
    // before it is added; a later change to the local variable would not reach the list.
    auto& apps = scenario.applications;

    ScenarioApplication finder = app("finder", "com.apple.finder", "访达", "☺", "#1E88E5");
    finder.activationPolicy = ActivationPolicy::regular;
    // Replaces the path app() made from the display name, which would be "Applications/访达.app".
    // The executable name is still the display name.
    finder.bundlePath = "System/Library/CoreServices/Finder.app";
    apps.push_back(finder);

    ScenarioApplication controlCenter = app("controlcenter", std::string(controlCenterBundleID), "控制中心", "◐", "#8E8E93");
    controlCenter.bundlePath = "System/Library/CoreServices/ControlCenter.app";
    controlCenter.activationPolicy = ActivationPolicy::prohibited;
    controlCenter.registered = false;
    // The order matters: ItemState::spec refers to an application's items by index. The clock is
    // 130 wide against 28 for the others because its label is a whole date and time.
    controlCenter.items = {
        item("com.apple.menuextra.focusmode", "专注", 28, {entry("勿扰模式"), entry("睡眠"), separator(), entry("专注设置…")}),
        item("com.apple.menuextra.wifi", "Wi-Fi", 28, {entry("Wi-Fi"), separator(), entry("家里的网络"), entry("网络设置…")}),
        item("com.apple.menuextra.sound", "Sound", 28, {entry("输出"), entry("MacBook Pro扬声器"), separator(), entry("声音设置…")}),
        item("com.apple.menuextra.controlcenter", "Control Center", 28, {entry("控制中心")}),
        item("com.apple.menuextra.clock", "12月15日 周二 14:30", 130, {entry("打开日期与时间设置…")}),
    };
    apps.push_back(controlCenter);

    ScenarioApplication agent = app("menubaragent", std::string(menuBarAgentBundleID), "MenuBarAgent", "▭", "#8E8E93");
    agent.bundlePath = "System/Library/CoreServices/MenuBarAgent.app";
    agent.activationPolicy = ActivationPolicy::prohibited;
    agent.registered = false;
    apps.push_back(agent);

    ScenarioApplication cloud = app("clouddock", "com.clouddock.mac", "CloudDock", "☁", "#3478F6");
    cloud.items = {item("CloudDockStatus", "CloudDock", 26,
                        {entry("已同步"), separator(), entry("打开 CloudDock 文件夹"), entry("暂停同步"), separator(), entry("偏好设置…"),
                         entry("退出 CloudDock")})};
    apps.push_back(cloud);

    ScenarioApplication clip = app("clipnest", "com.clipnest.app", "ClipNest", "✂", "#FF9500");
    clip.items = {item("ClipNestMenu", std::nullopt, 24, {entry("最近复制"), entry("清空历史"), separator(), entry("退出")})};
    // item() takes no title, so this item, which has no label, gets its name here. Indexing is
    // fine because the list was filled just above.
    clip.items[0].title = "ClipNest";
    apps.push_back(clip);

    ScenarioApplication tomato = app("tomato", "io.tomatotimer.mac", "番茄钟", "◔", "#FF3B30");
    tomato.items = {item("timer", "25:00", 54, {entry("开始专注"), entry("休息五分钟"), separator(), entry("统计"), entry("退出番茄钟")})};
    apps.push_back(tomato);

    ScenarioApplication net = app("netpulse", "com.netpulse.menubar", "NetPulse", "⇅", "#34C759");
    // Two items of one application, told apart by identifier and label while their menus are the
    // same.
    net.items = {item("upload", "↑ 12 KB/s", 64, {entry("网络详情"), entry("退出")}),
                 item("download", "↓ 1.2 MB/s", 64, {entry("网络详情"), entry("退出")})};
    apps.push_back(net);

    ScenarioApplication sky = app("skycast", "app.skycast.weather", "SkyCast", "☀", "#FFCC00");
    sky.items = {item("weather", "晴 18°", 52, {entry("今天 晴 18°"), entry("明天 多云 15°"), separator(), entry("刷新")})};
    apps.push_back(sky);

    ScenarioApplication jot = app("quickjot", "net.quickjot.app", "QuickJot", "✎", "#AF52DE");
    jot.activationPolicy = ActivationPolicy::regular;
    jot.items = {item("QuickJotItem", "QuickJot", 24, {entry("新建便签"), entry("显示全部便签")})};
    apps.push_back(jot);

    ScenarioApplication vpn = app("safetunnel", "com.safetunnel.client", "SafeTunnel", "◆", "#5856D6");
    ScenarioMenuItem routes = entry("选择线路");
    // Filled before `routes` goes into the menu below, which takes a copy. With a submenu the
    // entry is saved as an object, while its plain neighbours are saved as strings.
    routes.submenu = {entry("东京"), entry("新加坡"), entry("法兰克福")};
    vpn.items = {item("vpn", "SafeTunnel", 24, {entry("已断开"), entry("连接"), separator(), routes})};
    apps.push_back(vpn);

    ScenarioApplication power = app("powerpeek", "com.powerpeek.mac", "PowerPeek", "⚡", "#30B0C7");
    power.items = {item("battery", "82%", 44, {entry("电池健康"), entry("充电限制"), separator(), entry("退出")})};
    power.hostedByAgent = true;
    apps.push_back(power);

    ScenarioApplication lingua = app("linguabar", "com.linguabar.translator", "LinguaBar", "文", "#007AFF");
    lingua.items = {item("translate", "LinguaBar", 24, {entry("翻译剪贴板"), entry("语言设置")})};
    lingua.locationIdentity = true;
    apps.push_back(lingua);

    ScenarioApplication tune = app("tunetray", "fm.tunetray.player", "TuneTray", "♫", "#FF2D55");
    tune.items = {item("nowplaying", "TuneTray", 24, {entry("播放"), entry("下一首"), separator(), entry("退出 TuneTray")})};
    // Marks the first entry of the first item's menu. A mark also makes writeMenuItem() use the
    // object form.
    tune.items[0].menu[0].markCharacter = "✓";
    apps.push_back(tune);

    ScenarioApplication snap = app("snapgrid", "com.snapgrid.app", "SnapGrid", "▦", "#8E44AD");
    snap.items = {item("grid", std::nullopt, 24, {entry("左半屏"), entry("右半屏"), entry("最大化")})};
    // Puts the item one group deep; readScenario() accepts depths from 0 to 8.
    snap.items[0].groupDepth = 1;
    snap.refusesShowMenu = true;
    apps.push_back(snap);

    // Built by hand because app() would fill in a bundle identifier and a bundle path, and this
    // one is a bare executable with neither. ControlCenterFile names such an applicant by its
    // executable URL.
    ScenarioApplication sysmon;
    sysmon.id = "sysmon";
    sysmon.name = "sysmon";
    sysmon.icon = {"▤", "#636366"};
    sysmon.executableName = "sysmon";
    sysmon.activationPolicy = ActivationPolicy::accessory;
    sysmon.items = {item("cpu", "CPU 7%", 58, {entry("进程列表"), entry("退出")})};
    apps.push_back(sysmon);

    // Has no status item of its own and is not running; the helper below, a separate application
    // with its own id, carries the item.
    ScenarioApplication dropdeck = app("dropdeck", "com.dropdeck.app", "Dropdeck", "⬇", "#0A84FF");
    dropdeck.activationPolicy = ActivationPolicy::regular;
    dropdeck.running = false;
    apps.push_back(dropdeck);

    ScenarioApplication helper = app("dropdeck-helper", "com.dropdeck.helper", "Dropdeck Helper", "⬇", "#0A84FF");
    // Lies inside the bundle path app() gives the application above, "Applications/Dropdeck.app",
    // so renaming that one means changing this path as well.
    helper.bundlePath = "Applications/Dropdeck.app/Contents/Library/LoginItems/Dropdeck Helper.app";
    helper.items = {item("DropdeckStatus", "Dropdeck", 24, {entry("最近的传输"), entry("打开 Dropdeck")})};
    apps.push_back(helper);

    ScenarioApplication fresh = app("freshidea", "com.freshidea.app", "FreshIdea", "✦", "#FF9F0A");
    // Neither running nor registered, yet its items are described already, since a scenario says
    // what an application has and not what is on screen.
    fresh.running = false;
    fresh.registered = false;
    fresh.items = {item("idea", "FreshIdea", 24, {entry("新灵感"), entry("退出")})};
    apps.push_back(fresh);

    return scenario;
}

}  // namespace lilanbao::virtualmac
