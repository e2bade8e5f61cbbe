// The whole update, in-process with every real part and the real program as the new version: a
// bundle at 1.0.0 finds 1.0.1 on an HTTPS site on 127.0.0.1, installs it on confirmation after
// switching every icon back on, and the program that starts again reports 1.0.1.
#include "app/program.h"

#include "platform/posix/posix_bundles.h"
#include "plist/plist_codec.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/bundle_archive.h"
#include "updates_ui/about_updates.h"
#include "visibility/recovery_journal.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

// Downloads, checks and extracts the whole program: generous under the sanitizers.
bool eventually(const std::function<bool()>& done)
{
    // False means the 60000 limit ran out first. The Program under test runs in this same thread,
    // so a wait has to keep its events going; a plain sleep would stall the very work being waited
    // for.
    return testing::processEventsUntil(done, 60000);
}

// Waits for a child that is not ours to reap through Qt; true when it exited.
bool waitForExit(pid_t pid, int seconds)
{
    // Twenty polls of 50 ms make one second, so a limit of 30 gives 600 rounds.
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the child still runs, and its pid once it has ended
        // and been reaped. The status is not examined: the answer tells that the child ended, not
        // how.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        QTest::qWait(50);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Past the limit the child has been killed and reaped by a blocking wait, so neither a process
    // nor a zombie outlives the test.
    return false;
}

// The two applications that settings.json below places in 收纳 and 隐藏; both must be switched off
// while the program runs and on again before it quits.
const std::set<std::string> managed = {"com.clouddock.mac", "com.clipnest.app"};

TEST(program_update, a_bundle_finds_installs_and_restarts_as_the_new_version_with_its_icons_restored_first)
{
    // Declared first and so destroyed last: the folder outlives the site, the Program and the
    // installation that use paths inside it.
    testing::TemporaryFolder data;
    // The program started again finds the same virtual Mac through the environment.
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const auto home = data.path() / "lilanbao" / "virtual-mac";
    const auto dataFolder = home / "Library" / "Application Support" / "理栏宝";
    testing::writeFile(dataFolder / "settings.json",
                       R"({"activeID":"P","profiles":[{"id":"P","name":"默认配置","sections":{)"
                       R"("com.clouddock.mac":"收纳","com.clipnest.app":"隐藏"}}]})");

    testing::UpdateSite site;
    const auto bundle = data.path() / "Applications" / "理栏宝.app";
    // The running 1.0.0 is this test process; its bundle's own executable only matters for a roll-back.
    testing::writeBundle(bundle, "1.0.0", "100", site.url("appcast.xml"), site.publicKeyBase64());
    {
        testing::TemporaryFolder build;
        // 1.0.1 carries the real executable because it is started after the swap and has to report
        // its version. It keeps the same feed address and public key as 1.0.0.
        testing::writeBundle(build.path() / "理栏宝.app", "1.0.1", "101", site.url("appcast.xml"), site.publicKeyBase64(),
                             LILANBAO_EXECUTABLE);
        const auto archive = updates::archiveBundle(build.path() / "理栏宝.app");
        ASSERT_TRUE(archive);
        // The feed offers build 101 against the installed build 100.
        site.putFeed({site.putArchive("lilanbao-1.0.1.tar", *archive, "101", "1.0.1")});
    }

    std::filesystem::path preferenceFile;
    // Declared outside the block so that the installation outlives the Program that prepared it.
    std::shared_ptr<const updates::BundleInstaller> installation;
    {
        // The local site's certificate comes from its own authority, which the system does not
        // know, so the check has to be told to accept it.
        ProgramOptions options{bundle, site.certificateAuthority()};
        options.updateHelper = testing::updateHelper();
        Program program(home, options);
        AppController& controller = program.controller();
        int quits = 0;
        // Counting replaces a real quit: the test process lives on and carries out the termination
        // steps itself further down.
        controller.setQuitHandler([&](int) { ++quits; });
        virtualmac::VirtualMac& mac = program.mac();
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        // Written before the launch, so the bookmark is already in the data folder when the
        // program starts.
        testing::writeFile(dataFolder / "menu-bar-access.bookmark", std::string(bookmark->begin(), bookmark->end()));
        preferenceFile = mac.session().controlCenterPreferenceFile();
        controller.applicationDidFinishLaunching(false);
        // The session is asked by application id while the settings use bundle identifiers. An
        // identifier missing from the scenario gives an empty string.
        const auto appId = [&](const std::string& bundleID) {
            for (const auto& application : mac.session().scenario().applications)
                if (application.bundleIdentifier == bundleID)
                    return application.id;
            return std::string();
        };
        // Both icons must be off at the same moment. Without this wait the later check that they
        // are on again could pass without anything having been restored.
        ASSERT_TRUE(eventually([&] {
            return std::all_of(managed.begin(), managed.end(), [&](const std::string& b) { return mac.session().switchedOff(appId(b)); });
        })) << "the program switched its icons off";

        controller.features().programUpdates.showAboutUpdates();
        auto* about = static_cast<updates::AboutUpdates*>(controller.features().programUpdates.aboutWindow());
        QTest::mouseClick(about->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return program.updateDriver().updateFoundDialog() != nullptr; }));
        EXPECT_EQ(about->status()->text(), QStringLiteral("发现新版本 1.0.1"));
        EXPECT_TRUE(program.updateDriver().updateFoundDialog()->notes()->toPlainText().contains(QStringLiteral("修复了收纳栏")));

        QTest::mouseClick(program.updateDriver().updateFoundDialog()->installButton(), Qt::LeftButton);
        ASSERT_TRUE(eventually([&] { return quits > 0; })) << "the program quits to install";
        EXPECT_EQ(about->status()->text(), QStringLiteral("正在安装更新，完成后将重新打开理栏宝…"));
        // Looked at before applicationWillTerminate, which shows that the restoring belongs to the
        // way to the quit and not to the termination.
        for (const auto& b : managed)
            EXPECT_FALSE(mac.session().switchedOff(appId(b))) << b << " was switched back on before the program quit";
        // The journal must be readable and hold an empty set; one that decodes to no value would
        // not compare equal.
        EXPECT_EQ(recovery_journal::decode(testing::readFile(dataFolder / "visibility-recovery.json")),
                  std::optional(std::set<std::string>{}));
        EXPECT_EQ(PosixBundles().open(bundle)->infoText("CFBundleShortVersionString"), "1.0.0") << "not swapped while running";
        controller.applicationWillTerminate();
        program.stopBackgroundWork();
        // Fetched after the background work has ended and before the closing brace destroys the
        // Program.
        installation = program.pendingInstallation();
    }
    ASSERT_NE(installation, nullptr);

    // The Program is gone by now, so the bundle is replaced only after the old version has ended.
    const auto outcome = installation->installAndRelaunch({}, 60);
    ASSERT_TRUE(outcome.installed) << outcome.error;
    // The pid goes to kill and waitpid below, where 0 or -1 would address a whole group of
    // processes instead of one child.
    ASSERT_GT(outcome.relaunched, 0);
    EXPECT_EQ(PosixBundles().open(bundle)->infoText("CFBundleShortVersionString"), "1.0.1");
    EXPECT_FALSE(std::filesystem::exists(installation->previousFolder())) << "the new program let the old bundle go";

    // The relaunched program reports its bundle through the virtual Mac's status file.
    std::string reported;
    // Parsing without exceptions turns a missing or half-written file into a discarded value,
    // which is no object, so the next poll simply tries again.
    eventually([&] {
        const auto status = nlohmann::json::parse(testing::readFile(home / "virtual-mac-status.json"), nullptr, false);
        if (status.is_object() && status.contains("program"))
            reported = status["program"].value("shortVersion", "");
        return reported == "1.0.1";
    });
    // The wait's own result is dropped because this comparison also prints the version last seen.
    // It does not abort the test, so the relaunched program is still stopped below.
    EXPECT_EQ(reported, "1.0.1");
    ::kill(outcome.relaunched, SIGTERM);
    EXPECT_TRUE(waitForExit(outcome.relaunched, 30)) << "the new program quits on request";
    ::unsetenv("XDG_DATA_HOME");
}

// Two Programs run one after the other on the same data folder: the first one's installation
// fails, and the second must tell of it.
TEST(program_update, an_update_the_disk_cannot_swap_in_is_told_at_the_next_start_and_when_it_is_offered_again)
{
    testing::TemporaryFolder data;
    testing::UpdateSite site;
    const auto bundle = data.path() / "Applications" / "理栏宝.app";
    testing::writeBundle(bundle, "1.0.0", "100", site.url("appcast.xml"), site.publicKeyBase64());
    {
        testing::TemporaryFolder build;
        // No real executable is needed here, since 1.0.1 is never swapped in.
        testing::writeBundle(build.path() / "理栏宝.app", "1.0.1", "101", site.url("appcast.xml"), site.publicKeyBase64());
        site.putFeed({site.putArchive("lilanbao-1.0.1.tar", *updates::archiveBundle(build.path() / "理栏宝.app"), "101", "1.0.1")});
    }
    const auto home = data.path() / "lilanbao" / "virtual-mac";
    // Past its first run, so that no first-run sheet refuses the quit.
    testing::writeFile(home / "Library" / "Application Support" / "理栏宝" / "settings.json",
                       testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());
    ProgramOptions options{bundle, site.certificateAuthority()};
    options.updateHelper = testing::updateHelper();
    // A volume that cannot swap two folders in one step.
    options.updateInstallOperations.exchange = [](const std::filesystem::path&, const std::filesystem::path&) { return false; };
    // The reason recurs in three texts with different beginnings; the alert and the dialog close
    // it with 。, the status line does not.
    const QString why = QStringLiteral("理栏宝所在的磁盘不支持替换正在使用的应用，请把理栏宝移到“应用程序”文件夹后再更新");

    // Checks in the About window and answers the new version with 安装更新 or 以后提醒我.
    const auto checkAndAnswer = [](Program& program, bool install) {
        program.controller().features().programUpdates.showAboutUpdates();
        auto* about = static_cast<updates::AboutUpdates*>(program.controller().features().programUpdates.aboutWindow());
        QTest::mouseClick(about->checkButton(), Qt::LeftButton);
        EXPECT_TRUE(eventually([&] { return program.updateDriver().updateFoundDialog() != nullptr; }));
        updates::UpdateFoundDialog* found = program.updateDriver().updateFoundDialog();
        // A fatal assertion needs a function returning void, and this lambda returns text, so a
        // missing dialog is caught by hand after the expectation has recorded the failure.
        if (!found)
            return QString();
        // Read before the click, which may close the dialog. There is no label without an earlier
        // attempt, and the result is then empty.
        const QString lastAttempt = found->lastAttempt() ? found->lastAttempt()->text() : QString();
        QTest::mouseClick(install ? found->installButton() : found->laterButton(), Qt::LeftButton);
        return lastAttempt;
    };

    std::shared_ptr<const updates::BundleInstaller> installation;
    {
        Program program(home, options);
        int quits = 0;
        program.controller().setQuitHandler([&](int) { ++quits; });
        program.controller().applicationDidFinishLaunching(false);
        EXPECT_EQ(checkAndAnswer(program, true), QString()) << "no earlier attempt";
        // The quit comes even though the swap is bound to fail: that only shows in
        // installAndRelaunch.
        ASSERT_TRUE(eventually([&] { return quits > 0; })) << "the program quits to install";
        program.controller().applicationWillTerminate();
        program.stopBackgroundWork();
        installation = program.pendingInstallation();
    }
    ASSERT_NE(installation, nullptr);
    const auto outcome = installation->installAndRelaunch({}, 10);
    EXPECT_FALSE(outcome.installed);
    // Without a relaunched process the pid must not reach waitpid, which would take 0 or -1 as a
    // wait for other children.
    if (outcome.relaunched > 0)
        ::waitpid(outcome.relaunched, nullptr, 0);  // the 1.0.0 stand-in, which ends at once
    EXPECT_EQ(PosixBundles().open(bundle)->infoText("CFBundleShortVersionString"), "1.0.0");

    {
        // A fresh Program is given only the same folder and options, so news of the failure has to
        // come from what was left on disk.
        Program program(home, options);
        program.controller().applicationDidFinishLaunching(false);
        // The alert appears without a check having been asked for.
        ASSERT_TRUE(eventually([&] { return program.updateDriver().alert() != nullptr; })) << "told at the start";
        EXPECT_EQ(program.updateDriver().alert()->informativeText(),
                  QStringLiteral("理栏宝 1.0.1 未能安装：") + why + QStringLiteral("。"));
        program.controller().features().programUpdates.showAboutUpdates();
        EXPECT_EQ(static_cast<updates::AboutUpdates*>(program.controller().features().programUpdates.aboutWindow())->status()->text(),
                  QStringLiteral("未能安装更新：") + why);
        program.updateDriver().alert()->close();
        // Answered with 以后提醒我, so no second installation starts; this Program has no counting quit
        // handler.
        EXPECT_EQ(checkAndAnswer(program, false), QStringLiteral("上次安装未成功：") + why + QStringLiteral("。"));
        program.controller().applicationWillTerminate();
        program.stopBackgroundWork();
    }
}

}  // namespace
}  // namespace lilanbao
