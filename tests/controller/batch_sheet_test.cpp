// The batch organization sheet and the first-run offer, driven through the widgets.
#include "controller/app_controller.h"

#include "sheets/batch_organization_sheet.h"
#include "support/controller_bed.h"
#include "support/popup_choice.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// The last two applications are here for the row count: com.twins has two status items yet gets
// one row, and com.apple.sys gets none.
virtualmac::Scenario desk()
{
    return scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                         application("c", "com.c", {statusItem("c")}),
                         application("twins", "com.twins", {statusItem("t1"), statusItem("t2")}),
                         application("sys", "com.apple.sys", {statusItem("sys")})});
}

// The three single-icon applications and com.twins all start as 显示 in profile P, so choosing 显示 is
// no change and any other position is one. Q exists to be switched to.
const std::string shownEverywhere =
    testing::SettingsBuilder()
        .profile("P", "日常", {{"com.a", "显示"}, {"com.b", "显示"}, {"com.c", "显示"}, {"com.twins", "显示"}})
        .profile("Q", "工作")
        .seen({"com.a", "com.b", "com.c", "com.twins"})
        .json();

struct Bed : testing::ControllerBed {
    explicit Bed(const char* settings = shownEverywhere.c_str())
        : ControllerBed(desk(), settings)
    {
        launch();
    }
    // Asks the controller anew at each call, so after the sheet has closed the answer is null, not
    // a stale pointer.
    BatchOrganizationSheet* sheet() const
    {
        return qobject_cast<BatchOrganizationSheet*>(controller->features().organizationSheets.organizationSheet());
    }
    BatchOrganizationSheet& open()
    {
        controller->features().organizationSheets.batchOrganizationClicked();
        EXPECT_NE(sheet(), nullptr);
        return *sheet();
    }
    // Tests address rows by application because the order of the rows is not theirs to assume; -1
    // means the application has no row.
    static int rowOf(const BatchOrganizationSheet& sheet, const std::string& bundle)
    {
        for (std::size_t row = 0; row < sheet.rows().size(); ++row)
            if (sheet.rows()[row].bundleID == bundle)
                return static_cast<int>(row);
        return -1;
    }
};

TEST(batch_sheet, ticked_rows_get_one_position_and_only_real_changes_count)
{
    Bed bed;
    BatchOrganizationSheet& sheet = bed.open();
    std::vector<std::string> bundles;
    for (const OrganizationRow& row : sheet.rows())
        bundles.push_back(row.bundleID);
    std::sort(bundles.begin(), bundles.end());  // in the order of the 全部图标 list
    EXPECT_EQ(bundles, (std::vector<std::string>{"com.a", "com.b", "com.c", "com.twins"}))
        << "one row per application, none for the system's";
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    // Three steps lead to a draft: tick rows, choose a position, press 设置. The summary then counts
    // the ticked rows and, apart from them, the drafted positions that differ from the saved ones.
    for (const std::string bundle : {"com.a", "com.b", "com.c"})
        QTest::mouseClick(sheet.rowBox(Bed::rowOf(sheet, bundle)), Qt::LeftButton);
    sheet.choice()->setCurrentText(QStringLiteral("收纳"));
    QTest::mouseClick(sheet.setButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.summary()->text().toStdString(), "已选择 3 项 · 3 项待更改");
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    EXPECT_EQ(sheet.rowPopup(Bed::rowOf(sheet, "com.a"))->currentText(), QStringLiteral("收纳"));

    sheet.choice()->setCurrentText(QStringLiteral("显示"));
    QTest::mouseClick(sheet.setButton(), Qt::LeftButton);
    // The ticks are still there, but 显示 is what the profile already holds, so the second number
    // falls from 3 to 0.
    EXPECT_EQ(sheet.summary()->text().toStdString(), "已选择 3 项 · 0 项待更改");
    EXPECT_FALSE(sheet.applyButton()->isEnabled()) << "choosing the current position again is no change";

    // 全选 on, then off: nothing ticked, the draft stays.
    sheet.choice()->setCurrentText(QStringLiteral("隐藏"));
    QTest::mouseClick(sheet.setButton(), Qt::LeftButton);
    // com.a, com.b and com.c are still ticked, so the first click brings in com.twins as the
    // fourth and the second click clears all four.
    QTest::mouseClick(sheet.selectAllBox(), Qt::LeftButton);
    EXPECT_EQ(sheet.selected().size(), 4u);
    QTest::mouseClick(sheet.selectAllBox(), Qt::LeftButton);
    EXPECT_TRUE(sheet.selected().empty());
    EXPECT_EQ(sheet.draft().size(), 3u);

    // A row's own popup changes the row alone and leaves it unticked.
    ASSERT_TRUE(testing::chooseWithKeys(sheet.rowPopup(Bed::rowOf(sheet, "com.twins")), QStringLiteral("收纳")));
    // The 3 drafted as 隐藏 before, plus com.twins as 收纳, make 4 changes.
    EXPECT_EQ(sheet.summary()->text().toStdString(), "已选择 0 项 · 4 项待更改");
    EXPECT_FALSE(sheet.rowBox(Bed::rowOf(sheet, "com.twins"))->isChecked());
}

// A bulk 设置 applies to the rows the person ticked; a row given its own position in its popup
// keeps it, whether it was ticked before or never, and whether or not it is in sight.
TEST(batch_sheet, a_bulk_set_leaves_a_rows_own_choice_alone)
{
    Bed bed;
    BatchOrganizationSheet& sheet = bed.open();
    const auto box = [&](const char* bundle) { return sheet.rowBox(Bed::rowOf(sheet, bundle)); };
    const auto popup = [&](const char* bundle) { return sheet.rowPopup(Bed::rowOf(sheet, bundle)); };

    QTest::mouseClick(box("com.twins"), Qt::LeftButton);  // ticked first, then given its own choice
    ASSERT_TRUE(testing::chooseWithKeys(popup("com.twins"), QStringLiteral("隐藏")));
    ASSERT_TRUE(testing::chooseWithKeys(popup("com.a"), QStringLiteral("隐藏")));
    EXPECT_FALSE(box("com.twins")->isChecked()) << "its own choice unticks it";
    EXPECT_FALSE(box("com.a")->isChecked());
    // Only com.b and com.c are ticked when the bulk 设置 comes, so com.a and com.twins show whether
    // it reaches beyond the ticks.
    QTest::mouseClick(box("com.b"), Qt::LeftButton);
    QTest::mouseClick(box("com.c"), Qt::LeftButton);
    ASSERT_TRUE(testing::chooseWithKeys(sheet.choice(), QStringLiteral("收纳")));
    QTest::mouseClick(sheet.setButton(), Qt::LeftButton);

    EXPECT_EQ(sheet.draft(),
              (std::map<std::string, std::string>{{"com.a", "隐藏"}, {"com.b", "收纳"}, {"com.c", "收纳"}, {"com.twins", "隐藏"}}));
    EXPECT_EQ(popup("com.a")->currentText(), QStringLiteral("隐藏"));
    // Two rows remain ticked, while all four drafts count because each differs from the saved 显示.
    EXPECT_EQ(sheet.summary()->text().toStdString(), "已选择 2 项 · 4 项待更改");

    QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
    bed.dispatch().runUntilIdle();
    const auto& sections = bed.controller->store().value().profiles[0].sections;
    EXPECT_EQ(sections.at("com.a"), "隐藏");
    EXPECT_EQ(sections.at("com.twins"), "隐藏");
    EXPECT_EQ(sections.at("com.b"), "收纳");
}

TEST(batch_sheet, applying_saves_the_positions_and_switches_the_icons_off)
{
    Bed bed;
    BatchOrganizationSheet& sheet = bed.open();
    for (const std::string bundle : {"com.a", "com.b"})
        QTest::mouseClick(sheet.rowBox(Bed::rowOf(sheet, bundle)), Qt::LeftButton);
    QTest::mouseClick(sheet.setButton(), Qt::LeftButton);  // 收纳 is the preset choice
    // Return on the sheet does the work of the apply button, and the sheet has to be gone as soon
    // as the key is handled, before the test runs any queued work.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    // A second Store opened on the same files reads what was written there, where the controller's
    // own store would show only what it holds in memory.
    const Settings saved = Store(bed.platform.files).value();
    EXPECT_EQ(saved.profiles[0].sections.at("com.a"), "收纳");
    EXPECT_EQ(saved.profiles[0].sections.at("com.b"), "收纳");
    // The bed's clock is moved on before looking, since the switches need not be set by the time
    // the sheet closes.
    bed.dispatch().advance(2);
    EXPECT_TRUE(bed.session().switchedOff("a"));
    EXPECT_TRUE(bed.session().switchedOff("b"));
    EXPECT_FALSE(bed.session().switchedOff("c"));
}

// Either disturbance strikes between drafting and applying: the write of the settings fails, or
// the active profile is no longer the one the sheet was opened for. Both have to end with the
// sheet still on screen and no trace of the draft in the file or in memory.
TEST(batch_sheet, a_failed_save_or_a_profile_switch_keeps_the_sheet_open_and_nothing_changed)
{
    for (const bool profileSwitch : {false, true}) {
        SCOPED_TRACE(profileSwitch ? "profile switched meanwhile" : "save failed");
        Bed bed;
        const auto settingsFile = *bed.platform.files.applicationSupportFolder() / "理栏宝" / "settings.json";
        BatchOrganizationSheet& sheet = bed.open();
        // Which application row 0 holds does not matter: all start as 显示, so the preset 收纳 is a
        // real change for any of them.
        QTest::mouseClick(sheet.rowBox(0), Qt::LeftButton);
        QTest::mouseClick(sheet.setButton(), Qt::LeftButton);
        if (profileSwitch)
            ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.activeID = "Q"; }));
        else
            bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        // Taken after the disturbance and right before Return, because the change of profile
        // itself alters the settings; an earlier copy would differ for that reason alone.
        const std::string onDisk = testing::readFile(settingsFile);
        const Settings inMemory = bed.controller->store().value();
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet);
        EXPECT_EQ(testing::readFile(settingsFile), onDisk);
        EXPECT_EQ(bed.controller->store().value(), inMemory);
    }
}

// A fresh installation is offered the first-run sheet once, after the scan that seeds the
// catalog; so is a document seeded earlier without it. An existing user never is.
TEST(first_run, the_sheet_is_offered_once_per_settings_file)
{
    struct Case {
        const char* name;
        std::optional<std::string> settings;
        bool offered;
    };
    // The additions are created by hand and marked as seeded, while onboardingComplete is left at
    // its default.
    const std::string seededWithoutOnboarding = [] {
        Settings settings = settings_document::read(testing::SettingsBuilder().profile("P", "默认配置").json()).value();
        settings.additions.emplace();
        settings.additions->catalog.seeded = true;
        settings.additions->catalog.knownBundles = {"com.a"};
        return settings_document::write(settings);
    }();
    const std::vector<Case> cases = {
        {"fresh installation", std::nullopt, true},
        {"seeded earlier, never offered", seededWithoutOnboarding, true},
        {"existing user without additions", testing::SettingsBuilder().profile("P", "默认配置").json(), false},
        {"already onboarded", shownEverywhere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed(c.settings ? c.settings->c_str() : nullptr);
        // The offer follows the scan, which is queued work, so the sheet can only be looked for
        // once the queue is empty.
        bed.dispatch().runUntilIdle();
        BatchOrganizationSheet* sheet = bed.sheet();
        EXPECT_EQ(sheet != nullptr, c.offered);
        // Holds for all four cases, with or without a sheet: the flag says that the question of
        // the offer is settled, not that the sheet was shown.
        EXPECT_TRUE(bed.controller->store().value().additions->onboardingComplete);
        EXPECT_TRUE(Store(bed.platform.files).value().additions->onboardingComplete) << "saved before the sheet shows";
        if (!sheet)
            continue;
        EXPECT_EQ(sheet->windowTitle().toStdString(), "首次整理菜单栏");
        sheet->cancel();
        bed.controller->refresh();
        bed.dispatch().advance(2);
        EXPECT_EQ(bed.sheet(), nullptr) << "not offered again";
    }
}

// A new user without the grant who chooses to collect something in the first-run sheet is led
// straight into the grant; once granted, the choices take effect without another step. A
// declined grant is asked once; putting the sheet off asks for nothing.
TEST(first_run, saving_choices_to_collect_without_the_grant_leads_into_it)
{
    struct Case {
        const char* name;
        const char* position;
        // Decides whether an answer lies ready for the open panel; if none does, the panel counts
        // as declined.
        bool grant;
        std::size_t panels;
        bool switchedOff;
    };
    for (const Case& c : std::vector<Case>{{"collect, granted", "收纳", true, 1, true},
                                           {"hide, declined", "隐藏", false, 1, false},
                                           {"put off", nullptr, true, 0, false}}) {
        SCOPED_TRACE(c.name);
        // The plain ControllerBed is used because access has to be refused from the start, which
        // this file's Bed has no parameter for.
        testing::ControllerBed bed(desk(), nullptr, /*access=*/false);
        bed.launch();
        bed.dispatch().runUntilIdle();
        auto* sheet = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->windowTitle().toStdString(), "首次整理菜单栏");
        // The answer is laid down before Return is pressed, since applying is what leads to the
        // panel.
        if (c.grant)
            bed.platform.dialogs.openPanelAnswers = {bed.session().controlCenterPreferenceFile()};
        if (c.position) {
            QTest::mouseClick(sheet->rowBox(Bed::rowOf(*sheet, "com.a")), Qt::LeftButton);
            sheet->choice()->setCurrentText(QString::fromUtf8(c.position));
            QTest::mouseClick(sheet->setButton(), Qt::LeftButton);
            QTest::keyClick(sheet, Qt::Key_Return);
        } else {
            QTest::keyClick(sheet, Qt::Key_Escape);
        }
        EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
        bed.dispatch().advance(3);

        auto& panels = bed.platform.dialogs.openPanelsShown;
        ASSERT_EQ(panels.size(), c.panels);
        if (!panels.empty()) {
            EXPECT_EQ(panels[0].title, "启用收纳并保留系统图标");
        }
        EXPECT_EQ(bed.session().switchedOff("a"), c.switchedOff);
        // The case that puts the sheet off has grant set but shows no panel, so true && 0 > 0
        // gives false. Of the three cases only the first ends with access.
        EXPECT_EQ(bed.controller->visibility().hasAccess(), c.grant && c.panels > 0);
    }
}

TEST(batch_sheet, the_organize_menu_opens_it)
{
    Bed bed;
    const auto menu = bed.controller->features().settingsWindow.makeOrganizeMenu();
    // If no entry has this text nothing is triggered, and the check for the sheet below fails, so
    // a missing entry does not slip through.
    for (QAction* entry : menu->actions())
        if (entry->text() == QStringLiteral("批量整理…")) {
            EXPECT_TRUE(entry->isEnabled());
            entry->trigger();
        }
    ASSERT_NE(bed.sheet(), nullptr);
    EXPECT_EQ(bed.sheet()->windowTitle().toStdString(), "批量整理菜单栏");
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// The grant at the end of the first run reports a failure only when one stands once the system
// had time to settle: switches that went off raise no alarm on the way, and an application that
// keeps its icon despite its switch still gets named.
TEST(first_run, the_grant_reports_only_a_failure_that_stands_after_the_settle_time)
{
    struct Case {
        const char* name;
        bool keepsIcon;
        bool failureStands;
    };
    for (const Case& c : std::vector<Case>{{"switch written", false, false}, {"switch ignored", true, true}}) {
        SCOPED_TRACE(c.name);
        auto scenario = desk();
        // Set on the scenario before the bed is built from it. The application then takes the
        // switch but keeps its icon, so switchedOff is true in both cases and only the icon
        // differs.
        scenario.application("a")->ignoresMenuBarSwitch = c.keepsIcon;
        testing::ControllerBed bed(scenario, nullptr, /*access=*/false);
        bed.launch();
        bed.dispatch().runUntilIdle();
        auto* sheet = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
        ASSERT_NE(sheet, nullptr);
        bed.platform.dialogs.openPanelAnswers = {bed.session().controlCenterPreferenceFile()};
        QTest::mouseClick(sheet->rowBox(Bed::rowOf(*sheet, "com.a")), Qt::LeftButton);
        QTest::mouseClick(sheet->setButton(), Qt::LeftButton);  // 收纳 is preset
        QTest::keyClick(sheet, Qt::Key_Return);
        ASSERT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);

        // Every text the status line shows from the choice on, in steps far finer than the
        // settle time.
        std::vector<std::string> shown;
        // Repeats in a row are stored once, but a text that returns later is stored again: A, A,
        // B, A becomes A, B, A. The last element is thus the text read most recently.
        const auto record = [&] {
            const std::string text = bed.controller->message().toStdString();
            if (shown.empty() || shown.back() != text)
                shown.push_back(text);
        };
        record();
        for (int step = 0; step < 100; ++step) {
            bed.dispatch().advance(0.05);
            record();
        }
        ASSERT_EQ(bed.platform.dialogs.openPanelsShown.size(), 1u) << "the grant was asked for";
        EXPECT_EQ(bed.session().switchedOff("a"), true);

        // rfind with position 0 can match only at the start, so the second test accepts 暂未收纳
        // followed by any application names.
        const auto isFailure = [](const std::string& text) {
            return text == "系统未能应用图标布局，图标可能仍在菜单栏显示" || text.rfind("暂未收纳", 0) == 0;
        };
        std::string all;
        for (const std::string& text : shown)
            all += "\n  " + text;
        // Required in both cases: even where the failure stands, the general text must not appear,
        // only the one that names the application.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "系统未能应用图标布局，图标可能仍在菜单栏显示"), 0) << all;
        // Where the icon stays, earlier texts are left open and the last one is fixed; where it
        // went, not one recorded text may be a failure.
        if (c.failureStands) {
            EXPECT_EQ(shown.back(), "暂未收纳：a；图标保留在菜单栏") << all;
        } else {
            EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), isFailure)) << all;
            EXPECT_FALSE(isFailure(shown.back())) << all;
        }
    }
}

}  // namespace
}  // namespace lilanbao
