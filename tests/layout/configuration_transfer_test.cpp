/*
 * Exercises carrying settings from one computer to another. Text is first parsed by
 * settings_document::read; importIssue then explains why the content is refused, mergedImport
 * folds an accepted document into the live settings, and exportedSettings prepares settings for
 * writing. The two import functions have to agree, so the table runs both on the same document.
 * The later test follows single members to see whether the file's value or the live one survives.
 */
#include "layout/configuration_transfer.h"

#include "layout/manageable.h"
#include "settings/settings_document.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

// canManage can also take the program's own identifier as a second argument; the wrapper fixes the
// one-argument form that the import functions call.
const auto manageable = [](std::string_view bundle) { return canManage(bundle); };

// An import file: one profile "P" with the given sections, plus extra top-level members.
Settings importFile(const std::string& sections, const std::string& extra = "", const std::string& profileExtra = "")
{
    // profileExtra lands inside the profile and extra after the profiles array, so a non-empty
    // value for either must begin with its own comma.
    const std::string text =
        R"({"version":1,"activeID":"P","profiles":[{"id":"P","name":"n","sections":{)" + sections + "}" + profileExtra + "}]" + extra + "}";
    const auto document = settings_document::read(text);
    EXPECT_TRUE(document) << text;
    // EXPECT_TRUE records a failure without stopping, so default settings are returned instead of
    // dereferencing an empty optional.
    return document.value_or(Settings{});
}

TEST(configuration_transfer, import_checks)
{
    const Settings live = Settings::fresh();
    struct Case {
        const char* name;
        std::string text;
        const char* issue;
    };
    // Leaves out "version", which is accepted. activeID is fixed to P, so a body without a profile
    // P would fail for that reason; the empty-name case therefore puts a valid Q first, which also
    // shows that the message counts from 1.
    const auto file = [](const std::string& body) { return R"({"activeID":"P","profiles":[)" + body + "]}"; };
    // Each refusal says what is wrong; an empty issue means the file is accepted.
    const std::vector<Case> cases = {
        {"plain", file(R"({"id":"P","name":"n","sections":{"com.a":"隐藏"}})"), ""},
        {"version 2", R"({"version":2,"activeID":"P","profiles":[{"id":"P","name":"n","sections":{}}]})", "不支持的版本 2"},
        {"active profile missing", R"({"activeID":"X","profiles":[{"id":"P","name":"n","sections":{}}]})", "当前配置 “X” 不在配置列表中"},
        {"no profiles", R"({"activeID":"P","profiles":[]})", "没有任何配置"},
        {"empty name", file(R"({"id":"Q","name":"q","sections":{}},{"id":"P","name":"","sections":{}})"), "第 2 个配置没有名称"},
        {"name of spaces", file(R"({"id":"P","name":" ","sections":{}})"), ""},
        {"legacy collected", file(R"({"id":"P","name":"n","sections":{"com.a":"常驻收纳"}})"), ""},
        {"trailing space", file(R"({"id":"P","name":"n","sections":{"com.a":"显示 "}})"), "配置“n”中 “com.a” 的位置 “显示 ” 无效"},
        {"system bundle hidden", file(R"({"id":"P","name":"n","sections":{"com.apple.menuextra.clock":"隐藏"}})"),
         "配置“n”隐藏了不能调整的 “com.apple.menuextra.clock”"},
        {"item key hidden", file(R"({"id":"P","name":"n","sections":{"com.a|a|0":"隐藏"}})"), "配置“n”隐藏了不能调整的 “com.a|a|0”"},
        {"system bundle collected", file(R"({"id":"P","name":"n","sections":{"com.apple.menuextra.clock":"收纳"}})"), ""},
        {"item key shown", file(R"({"id":"P","name":"n","sections":{"com.a|a|0":"显示"}})"), ""},
    };
    for (const Case& c : cases) {
        const auto document = settings_document::read(c.text);
        // Even a version 2 file or an empty profile list has to parse, because refusing them is
        // the job of the import checks. The assertion also guards the dereferences below.
        ASSERT_TRUE(document) << c.name;
        const bool accepted = std::string(c.issue).empty();
        EXPECT_EQ(mergedImport(*document, live, manageable).has_value(), accepted) << c.name;
        EXPECT_EQ(importIssue(*document, manageable).value_or(""), c.issue) << c.name;
    }
    const auto merged =
        mergedImport(*settings_document::read(file(R"({"id":"P","name":"n","sections":{"com.a":"常驻收纳"}})")), live, manageable);
    // The legacy text 常驻收纳 passes the check and is rewritten as 收纳 during the merge, so it does
    // not spread into the live settings.
    EXPECT_EQ(merged->profiles[0].sections.at("com.a"), "收纳");
    EXPECT_EQ(merged->nativeEnabled, true);
}

TEST(configuration_transfer, this_computer_keeps_its_locations_and_seen_icons)
{
    // The live values differ from the file's on purpose, so that each expectation below can tell
    // which side won.
    Settings live = Settings::fresh();
    live.addedApplications = std::map<std::string, AddedApplication>{{"com.x", {"旧名", "file:///Applications/X.app", {"com.x.helper"}}},
                                                                     {"com.keep", {"Keep", "file:///Applications/K.app", {}}}};
    MenuExtensions extensions;
    extensions.catalog.seeded = true;
    extensions.catalog.knownBundles = {"com.seen"};
    extensions.newIconPolicy = NewIconPolicy::collect;
    live.additions = extensions;
    live.addedAppOwners = {{"com.x.helper", "com.x"}};

    const Settings file = importFile(
        "",
        R"(,"manuallyAddedApplications":{"com.x":{"name":"新名","url":"file:///Elsewhere/X.app","observedBundleIDs":["com.x.agent"]},)"
        R"("com.apple.y":{"name":"Y","observedBundleIDs":[]}},)"
        R"("additions":{"catalog":{"seeded":false,"knownBundles":["com.other"],"pending":{}},"newIconPolicy":"show","onboardingComplete":true,)"
        R"("revealOnScroll":true,"openDrawerOnHover":true,"openAtLogin":true,)"
        R"("scenes":{"enabled":true,"manuallyPaused":false,"internalProfileID":"P"}})");
    const auto merged = mergedImport(file, live, manageable);
    ASSERT_TRUE(merged);
    const auto& added = *merged->addedApplications;
    EXPECT_EQ(added.size(), 2u) << "the system application is dropped, the unmentioned one stays";
    // For an application known to both sides the name comes from the file, the location from this
    // computer, and the observed bundles are the union of the two sets: com.x.helper from here
    // plus com.x.agent from the file.
    EXPECT_EQ(added.at("com.x").name, "新名");
    EXPECT_EQ(added.at("com.x").url, "file:///Applications/X.app");
    EXPECT_EQ(added.at("com.x").observedBundleIDs, (std::set<std::string>{"com.x.helper", "com.x.agent"}));
    // The catalog is kept whole: neither the file's seeded=false nor its com.other gets in, as it
    // records what has been seen on this computer.
    EXPECT_EQ(merged->additions->catalog, live.additions->catalog);
    EXPECT_EQ(merged->additions->newIconPolicy, NewIconPolicy::show) << "the file's policy";
    // The file says manuallyPaused is false, yet the merged scenes come out paused, so importing
    // does not set them running by itself.
    EXPECT_TRUE(merged->additions->scenes.manuallyPaused);
    EXPECT_TRUE(merged->additions->revealOnScroll) << "a preference of the person: it travels with the file";
    EXPECT_TRUE(merged->additions->openDrawerOnHover) << "so does this one";
    EXPECT_FALSE(merged->additions->openAtLogin) << "whether this computer opens the program at login stays its own";
    // The live settings mapped com.x.helper to com.x and the file has no owner map; the result is
    // empty, not the live map.
    EXPECT_TRUE(merged->addedAppOwners.empty());

    // Without those members the current ones stay.
    const auto plain = mergedImport(importFile(""), live, manageable);
    EXPECT_EQ(plain->addedApplications, live.addedApplications);
    EXPECT_EQ(plain->additions, live.additions);

    // An export never carries locations, nor whether this computer opens the program at login.
    Settings opensAtLogin = live;
    opensAtLogin.additions->openAtLogin = true;
    EXPECT_TRUE(mergedImport(importFile(""), opensAtLogin, manageable)->additions->openAtLogin) << "an import keeps it";
    // The member is left out of the text altogether, not written as false.
    EXPECT_EQ(settings_document::write(exportedSettings(opensAtLogin)).find("openAtLogin"), std::string::npos);
    const Settings exported = exportedSettings(live);
    // The location is already gone from the exported settings, and the next check shows that
    // writing them adds no empty "url" member either.
    EXPECT_FALSE(exported.addedApplications->at("com.x").url);
    EXPECT_EQ(settings_document::write(exported).find("\"url\""), std::string::npos);
}

}  // namespace
}  // namespace lilanbao
