// Every path that writes a file, under every way a disk can refuse a write: the previous file
// stays byte for byte, nothing is left beside it, the settings in memory are those on disk, no
// menu bar switch changes unless the system itself was told to, and the user is told why.
#include "controller/app_controller.h"

#include "settings/settings_document.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"
#include "sheets/scene_configuration_sheet.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <cctype>
#include <string_view>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using Fault = testing::FaultInjectingFileSystem::Fault;
using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// The position in this list is the fault half of a test parameter, and the text becomes part of
// the test's name. A new entry adds one cell for each write path.
const std::vector<std::pair<Fault, const char*>> faults = {
    {Fault::createFolders, "folder creation fails"},
    {Fault::write, "write fails"},
    {Fault::fsync, "fsync fails"},
    {Fault::rename, "rename fails"},
    {Fault::diskFull, "disk full"},
    {Fault::readOnly, "read-only folder"},
};

virtualmac::Scenario desk()
{
    // f is in the scenario but not running. Its saved position is 隐藏, so launching it later is
    // what makes the program turn a switch off while a fault is armed.
    auto later = application("f", "com.f", {statusItem("f")});
    later.running = false;
    return scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                         application("c", "com.c", {statusItem("c")}), later});
}

// com.a and com.c are the two collected applications that the order path counts on. com.b is
// hidden from the start, com.f only once it is launched.
const std::string deskSettings = testing::SettingsBuilder()
                                     .profile("P", "工作", {{"com.a", "收纳"}, {"com.b", "隐藏"}, {"com.c", "收纳"}, {"com.f", "隐藏"}})
                                     .profile("Q", "家里")
                                     .active("P")
                                     .json();

struct Bed : testing::ControllerBed {
    explicit Bed(bool access)
        : ControllerBed(desk(), deskSettings.c_str(), access)
    {
        launch();
        controller->features().itemList.updateFilter();
    }
    std::filesystem::path dataFolder() const { return *platform.files.applicationSupportFolder() / "理栏宝"; }
    std::filesystem::path settingsFile() const { return dataFolder() / "settings.json"; }
    std::filesystem::path journalFile() const { return dataFolder() / "visibility-recovery.json"; }
    std::filesystem::path bookmarkFile() const { return dataFolder() / "menu-bar-access.bookmark"; }
    std::filesystem::path preferenceFile() { return session().controlCenterPreferenceFile(); }
    std::filesystem::path exportFile() const { return platform.files.homeFolder() / "Documents" / "理栏宝配置.json"; }
};

// What a file is now: absent, or its bytes.
std::optional<std::string> contentOf(const std::filesystem::path& path)
{
    // An absent file and an empty one stay distinct, so a fault that leaves an empty file where
    // there was none fails the comparison.
    return std::filesystem::exists(path) ? std::optional(testing::readFile(path)) : std::nullopt;
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    // With an error code a missing folder gives an end iterator instead of an exception. The set
    // is then empty, so a folder that does not exist compares equal to an empty one.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

void showTab(Bed& bed, SettingsWindow::FilterTab tab)
{
    bed.controller->window()->sectionFilter->setSelectedSegment(tab);
    emit bed.controller->window()->sectionFilter->segmentChosen(tab);
}

// Finds the bundle by its place in rows(), which is also its row number in the table, and picks
// the position in that row's popup. The ASSERT lines return from this helper only; the caller
// carries on.
void choosePosition(Bed& bed, const std::string& bundle, const QString& position)
{
    showTab(bed, SettingsWindow::allTab);
    const auto& rows = bed.controller->features().itemList.rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const BarItemPtr& item) { return item->bundleID == bundle; });
    ASSERT_NE(found, rows.end()) << bundle;
    ItemTable& table = *bed.controller->window()->table;
    auto* popup = table.cellControl(static_cast<int>(found - rows.begin()), ItemListModel::positionColumn)->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    popup->setCurrentText(position);
    // QComboBox sends activated only for a user's choice, not for setCurrentText, so the signal is
    // emitted by hand.
    emit popup->activated(popup->currentIndex());
}

// The flags steer the test body: access goes to the bed, systemWrite selects which of two fault
// hooks is armed, and createsFolders = false turns the folder creation fault into a write that has
// to succeed. act runs with the fault already armed.
struct WritePath {
    const char* name;
    std::function<std::filesystem::path(Bed&)> file;  // what the path writes
    std::function<void(Bed&)> act;                    // the user's action that writes it
    std::string message;                              // the status line afterwards
    bool access = true;                               // the preference file was granted before
    bool systemWrite = false;                         // the system's own preference write fails
    bool createsFolders = true;                       // false: writes into a folder the user chose
    std::optional<std::string> alert = {};            // an alert shown besides the status line
};

// Built anew on each call, for the number of cells and again for a cell's name and its body. These
// have to agree on the order, since a cell knows its path by index alone. Fields left out keep the
// defaults of the struct.
std::vector<WritePath> writePaths()
{
    return {
        {.name = "a position chosen in the item list",
         .file = [](Bed& bed) { return bed.settingsFile(); },
         .act = [](Bed& bed) { choosePosition(bed, "com.a", QStringLiteral("显示")); },
         .message = "配置保存失败，请检查磁盘权限"},
        {.name = "the collected order",
         .file = [](Bed& bed) { return bed.settingsFile(); },
         .act =
             [](Bed& bed) {
                 showTab(bed, SettingsWindow::collectedTab);
                 // com.a and com.c are collected, com.b and com.f hidden, so the tab has two rows
                 // and moving 0 to 1 is a real change. reorderList reports the refused save as
                 // false.
                 ASSERT_EQ(bed.controller->features().itemList.rows().size(), 2u);
                 EXPECT_FALSE(bed.controller->features().itemList.reorderList(0, 1));
             },
         .message = "排序保存失败，请检查磁盘权限"},
        {.name = "an import",
         .file = [](Bed& bed) { return bed.settingsFile(); },
         .act =
             [](Bed& bed) {
                 // A copy of the settings with one name changed. Had the import equalled what is
                 // in memory, the check that memory is unchanged would pass even without a
                 // rollback.
                 Settings imported = bed.controller->store().value();
                 imported.profiles[0].name = "导入的配置";
                 const auto file = bed.platform.files.homeFolder() / "导入.json";
                 testing::writeFile(file, settings_document::write(imported));
                 bed.controller->features().configurationFiles.importFrom(file);
             },
         .message = "导入失败：无法保存导入结果"},
        {.name = "an added application",
         .file = [](Bed& bed) { return bed.settingsFile(); },
         .act =
             [](Bed& bed) {
                 const auto app = bed.platform.files.homeFolder() / "Applications" / "新工具.app";
                 testing::writeFile(app / "Contents" / "Info.plist",
                                    R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                                    "<key>CFBundleIdentifier</key><string>com.new</string>"
                                    "<key>CFBundleExecutable</key><string>run</string></dict></plist>");
                 testing::writeFile(app / "Contents" / "MacOS" / "run", "#!/bin/sh\n");
                 bed.controller->features().addedApplications.addApplication(app);
             },
         .message = "无法保存添加的应用"},
        {.name = "a sheet (switching by display)",
         .file = [](Bed& bed) { return bed.settingsFile(); },
         .act =
             [](Bed& bed) {
                 const auto menu = bed.controller->features().settingsWindow.makeProfileActionsMenu();
                 for (QAction* entry : menu->actions())
                     if (entry->text() == QStringLiteral("自动切换…"))
                         entry->trigger();
                 auto* sheet = qobject_cast<SceneConfigurationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
                 ASSERT_NE(sheet, nullptr);
                 // The click makes the draft differ from the saved settings, so Return has
                 // something to save. The status line has to survive the cancel below, since the
                 // test reads it after act returns.
                 QTest::mouseClick(sheet->enabledSwitch(), Qt::LeftButton);
                 QTest::keyClick(sheet, Qt::Key_Return);
                 EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), sheet)
                     << "the sheet stays open with the edit";
                 sheet->cancel();
             },
         .message = "保存失败，请检查磁盘权限后重试",
         .alert = "未能保存更改"},
        {.name = "an export over an earlier one",
         .file = [](Bed& bed) { return bed.exportFile(); },
         .act = [](Bed& bed) { bed.controller->features().configurationFiles.exportTo(bed.exportFile()); },
         .message = "导出失败：无法写入所选位置",
         .createsFolders = false},
        {.name = "the recovery journal, before a switch goes off",
         .file = [](Bed& bed) { return bed.journalFile(); },
         .act =
             [](Bed& bed) {
                 // com.f is set to 隐藏, so its launch makes the program want a switch off, and the
                 // journal has to be written before that. The fault stops the journal, so the
                 // switch must stay on.
                 bed.session().launch("f");
                 bed.dispatch().advance(3 + NativeVisibility::verificationDelay);
             },
         .message = "菜单栏配置读取或保存失败，已保留恢复记录"},
        {.name = "the Control Center preference file",
         .file = [](Bed& bed) { return bed.preferenceFile(); },
         .act =
             [](Bed& bed) {
                 // The same trigger, but here the journal takes its entry and only then does the
                 // system's preference write fail. That is why the test does not compare the
                 // journal for this path.
                 bed.session().launch("f");
                 bed.dispatch().advance(3 + NativeVisibility::verificationDelay);
             },
         .message = "系统未能保存菜单栏开关，请重新授权",
         .systemWrite = true},
        {.name = "the access grant",
         .file = [](Bed& bed) { return bed.bookmarkFile(); },
         .act =
             [](Bed& bed) {
                 // The panel's answer is queued before the call that opens it. This path has
                 // access = false, so the bed starts without the grant that the program now tries
                 // to store.
                 bed.platform.dialogs.openPanelAnswers = {bed.session().controlCenterPreferenceFile()};
                 bed.controller->features().collectionSwitches.enableCollection();
                 bed.dispatch().advance(2 + NativeVisibility::verificationDelay);
             },
         .message = "未能保存收纳授权，请重试",
         .access = false},
    };
}

// One cell of the matrix: a write path (by index) under a disk fault (by index). Each cell is a
// test of its own, named for both, so one can be run alone and the cells run in parallel.
class every_write_path_under_every_disk_fault : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores, so
// other bytes become underscores: "read-only folder" gives read_only_folder. Two names that differ
// only in punctuation would collide.
std::string identifier(std::string_view words)
{
    std::string name;
    for (const char c : words)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

TEST_P(every_write_path_under_every_disk_fault, keeps_the_previous_file_and_says_why)
{
    // Copied, because the vector is a temporary and a reference into it would dangle after this
    // line.
    const WritePath path = writePaths()[std::get<0>(GetParam())];
    const Fault fault = faults[std::get<1>(GetParam())].first;
    Bed bed(path.access);
    std::filesystem::create_directories(bed.exportFile().parent_path());
    // Gives the export path a previous file to keep. The test makes the folder itself, so a folder
    // creation fault has nothing to stop in an export.
    testing::writeFile(bed.exportFile(), "an earlier export\n");
    const std::filesystem::path file = path.file(bed);
    // The snapshots are taken after launch and before the fault is armed; taken later, they could
    // already hold its damage.
    const auto before = contentOf(file);
    const auto folderBefore = namesIn(file.parent_path());
    const auto settingsBefore = contentOf(bed.settingsFile());
    const auto journalBefore = contentOf(bed.journalFile());
    const auto switchesBefore = contentOf(bed.preferenceFile());
    const Settings inMemory = bed.controller->store().value();
    const auto alerts = bed.platform.dialogs.alertsShown.size();

    // One hook fails the system's write of the preference file, the other the program's own
    // writes. The lambda holds the fault by value and answers for each step, where 0 lets the step
    // go ahead.
    if (path.systemWrite) {
        bed.session().setPreferenceWriteFault([fault](PosixFileSystem::Step step, const std::filesystem::path& target) {
            return testing::FaultInjectingFileSystem::errorFor({fault}, step, target);
        });
    } else {
        bed.platform.faulty.fail(fault);
    }
    path.act(bed);
    // Only the export meets this case. Its write succeeds, so new content is expected and the
    // checks for a refusal are skipped.
    if (fault == Fault::createFolders && !path.createsFolders) {
        EXPECT_NE(contentOf(file), before) << "it needs no folder made, so it is written";
        return;
    }

    EXPECT_EQ(contentOf(file), before) << "the previous file is byte-identical";
    EXPECT_EQ(namesIn(file.parent_path()), folderBefore) << "no temporary file or copy is left beside it";
    EXPECT_EQ(contentOf(bed.settingsFile()), settingsBefore);
    EXPECT_EQ(bed.controller->store().value(), inMemory) << "the settings in memory are rolled back";
    EXPECT_EQ(contentOf(bed.preferenceFile()), switchesBefore) << "no switch changed";
    if (!path.systemWrite) {
        EXPECT_EQ(contentOf(bed.journalFile()), journalBefore);
    }
    EXPECT_FALSE(bed.session().switchedOff("f"));
    EXPECT_EQ(bed.controller->message().toStdString(), path.message);
    if (path.alert) {
        ASSERT_EQ(bed.platform.dialogs.alertsShown.size(), alerts + 1);
        EXPECT_EQ(bed.platform.dialogs.alertsShown.back().messageText, *path.alert);
    }
}

// Nine paths and six faults make 54 cells; Range excludes its end. The pair (5, 4) is the export
// under a full disk, named an_export_over_an_earlier_one__disk_full.
INSTANTIATE_TEST_SUITE_P(fault_matrix, every_write_path_under_every_disk_fault,
                         ::testing::Combine(::testing::Range<std::size_t>(0, writePaths().size()),
                                            ::testing::Range<std::size_t>(0, faults.size())),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& cell) {
                             return identifier(writePaths()[std::get<0>(cell.param)].name) + "__"
                                 + identifier(faults[std::get<1>(cell.param)].second);
                         });

// The system's write failing after the journal named the application: the journal still covers
// every switch this program may have turned off, and once the disk recovers the next refresh
// hides it; a quit then turns every switch back on and empties the journal.
TEST(fault_matrix, a_refused_preference_write_recovers_once_the_disk_does)
{
    Bed bed(true);
    bed.session().setPreferenceWriteFault(
        [](PosixFileSystem::Step step, const std::filesystem::path&) { return step == PosixFileSystem::Step::write ? ENOSPC : 0; });
    bed.session().launch("f");
    bed.dispatch().advance(3 + NativeVisibility::verificationDelay);
    ASSERT_FALSE(bed.session().switchedOff("f"));
    EXPECT_NE(testing::readFile(bed.journalFile()).find("com.f"), std::string::npos);

    bed.session().setPreferenceWriteFault(nullptr);
    bed.controller->refresh();
    bed.dispatch().advance(3 + NativeVisibility::verificationDelay);
    EXPECT_TRUE(bed.session().switchedOff("f"));
    bed.controller->requestQuit();
    EXPECT_EQ(bed.quits, 1);
    EXPECT_FALSE(bed.session().switchedOff("f"));
    // com.b is set to 隐藏 too and was running from the start, so the quit has to deal with more
    // than the switch that failed at first.
    EXPECT_FALSE(bed.session().switchedOff("b"));
    EXPECT_EQ(testing::readFile(bed.journalFile()), "[]");
}

}  // namespace
}  // namespace lilanbao
