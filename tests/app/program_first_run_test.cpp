// The first run of the program on a fresh virtual Mac home, in-process with every real part: the
// first-run sheet appears once, its choices switch icons off, and a second start offers nothing.
#include "app/program.h"

#include "sheets/batch_organization_sheet.h"
#include "support/qt_wait.h"
#include "support/temporary_folder.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::processEventsUntil;

// Null both when no sheet is open and when the open sheet is of another kind.
BatchOrganizationSheet* firstRunSheet(AppController& controller)
{
    return qobject_cast<BatchOrganizationSheet*>(controller.features().organizationSheets.organizationSheet());
}

// One home serves two starts in turn. The first goes through the sheet and its choices; the second
// finds what the first left behind and must stay quiet. Each Program lives in its own block, so
// the first is destroyed before the second opens the same folder.
TEST(first_run, a_fresh_home_is_offered_the_sheet_once_and_its_choices_take_effect)
{
    testing::TemporaryFolder home;
    const std::vector<std::string> chosen = {"com.clouddock.mac", "com.clipnest.app"};
    {
        Program program(home.path());
        AppController& controller = program.controller();
        controller.applicationDidFinishLaunching(false);
        // Collecting needs the grant a person gives through "启用收纳…".
        virtualmac::VirtualMac& mac = program.mac();
        ASSERT_TRUE(processEventsUntil([&] { return firstRunSheet(controller) != nullptr; })) << "the first-run sheet appears";
        BatchOrganizationSheet& sheet = *firstRunSheet(controller);
        EXPECT_EQ(sheet.windowTitle().toStdString(), "首次整理菜单栏");
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        ASSERT_TRUE(bookmark);
        const auto folder = home.path() / "Library" / "Application Support" / "理栏宝";
        // The grant is written straight into the data folder while the sheet is already open, so
        // the program has to find it without a restart.
        ASSERT_TRUE(PosixFileSystem(home.path())
                        .writeAtomically(folder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end())));

        // Rows are found by bundle identifier, so their order in the sheet does not matter.
        for (std::size_t row = 0; row < sheet.rows().size(); ++row)
            if (std::find(chosen.begin(), chosen.end(), sheet.rows()[row].bundleID) != chosen.end())
                QTest::mouseClick(sheet.rowBox(static_cast<int>(row)), Qt::LeftButton);
        QTest::mouseClick(sheet.setButton(), Qt::LeftButton);  // 收纳 is preset
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        EXPECT_EQ(controller.features().organizationSheets.organizationSheet(), nullptr) << "applied and closed";
        // Switches are asked for by application id, so each chosen bundle is first looked up in
        // the scenario; one that is not listed counts as not switched off. The wait allows the
        // switches to follow the closing of the sheet with a delay.
        EXPECT_TRUE(processEventsUntil([&] {
            const virtualmac::Scenario scenario = mac.session().scenario();
            return std::all_of(chosen.begin(), chosen.end(), [&](const std::string& bundle) {
                const auto app = std::find_if(scenario.applications.begin(), scenario.applications.end(),
                                              [&](const auto& a) { return a.bundleIdentifier == bundle; });
                return app != scenario.applications.end() && mac.session().switchedOff(app->id);
            });
        })) << "their switches went off";
        // Items without a bundle identifier cannot be matched to a chosen application and pass.
        for (const auto& item : mac.session().menuBar())
            EXPECT_TRUE(!item.bundleIdentifier || std::find(chosen.begin(), chosen.end(), *item.bundleIdentifier) == chosen.end())
                << *item.bundleIdentifier << " is still in the menu bar";
        EXPECT_TRUE(controller.applicationShouldTerminate());
        program.stopBackgroundWork();
    }
    {
        Program program(home.path());
        AppController& controller = program.controller();
        controller.applicationDidFinishLaunching(false);
        // The condition is never true, so this spends its whole time limit: absence can only be
        // shown by giving the sheet time to appear.
        processEventsUntil([] { return false; }, 2500);  // the first scan and more
        EXPECT_EQ(controller.features().organizationSheets.organizationSheet(), nullptr) << "a second start offers no sheet";
        EXPECT_TRUE(controller.applicationShouldTerminate());
        program.stopBackgroundWork();
    }
}

}  // namespace
}  // namespace lilanbao
