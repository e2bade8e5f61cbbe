// Quitting while the update service is on the network: every transfer is cancelled at once, so
// the program ends within seconds of switching its icons back on, whatever the server does.
#include "app/program.h"

#include "support/child_process.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"

#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(program_update_quit, quitting_during_a_check_ends_the_feed_transfer_at_once)
{
    testing::TemporaryFolder data;
    testing::UpdateSite site;
    // A feed trickled a byte every two seconds: it would take hours, and it never stalls for long.
    site.put("appcast.xml", std::string(4096, ' '));
    site.trickle("appcast.xml", 2);
    const auto bundle = data.path() / "Applications" / "理栏宝.app";
    testing::writeBundle(bundle, "1.0.0", "100", site.url("appcast.xml"), site.publicKeyBase64());
    // Past its first run: the first-run sheet, which would refuse the quit, does not open after
    // the first scan (which a slow build reaches before the check is on the network).
    const auto home = data.path() / "lilanbao" / "virtual-mac";
    testing::writeFile(home / "Library" / "Application Support" / "理栏宝" / "settings.json",
                       testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());

    ProgramOptions options{bundle, site.certificateAuthority()};
    options.updateHelper = testing::updateHelper();
    Program program(home, options);
    AppController& controller = program.controller();
    int quits = 0;
    controller.setQuitHandler([&](int) { ++quits; });
    controller.applicationDidFinishLaunching(false);
    controller.features().programUpdates.checkForUpdates();
    ASSERT_TRUE(testing::processEventsUntil([&] { return site.requests("appcast.xml") > 0; }, 20000)) << "the check is on the network";

    controller.requestQuit();
    ASSERT_EQ(quits, 1) << "the quit path let the program go";
    controller.applicationWillTerminate();
    QElapsedTimer clock;
    clock.start();
    program.stopBackgroundWork();
    EXPECT_LT(clock.elapsed(), 5000) << "the background work ended within seconds, not when the server let go";
}

TEST(program_update_quit, sigterm_during_a_check_ends_the_built_program_within_seconds)
{
    testing::TemporaryFolder data;
    testing::UpdateSite site;
    // The built program trusts only the system's certificate authorities, so it is pointed at a
    // server that accepts the connection and then never answers, not even the TLS handshake.
    const auto bundle = data.path() / "Applications" / "理栏宝.app";
    testing::writeBundle(bundle, "1.0.0", "100", site.silentURL("appcast.xml"), site.publicKeyBase64(), LILANBAO_EXECUTABLE);
    const auto dataFolder = data.path() / "lilanbao" / "virtual-mac" / "Library" / "Application Support" / "理栏宝";
    // An installation past its first run: no first-run sheet, which would hold the check back and
    // refuse the quit.
    testing::writeFile(dataFolder / "settings.json", testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());
    // The daily check is on and overdue, so it runs a minute after start: the soonest one does.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    testing::writeFile(dataFolder / "updates.json", R"({"automaticallyChecks":true,"lastCheck":)" + std::to_string(now - 2 * 86400) + "}");

    testing::ChildProcess program((bundle / "Contents" / "MacOS" / "lilanbao").string(), {},
                                  {"XDG_DATA_HOME=" + data.path().string(), "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(testing::waitFor([&] { return site.silentConnections() > 0; }, program, 90)) << "the automatic check reached the server\n"
                                                                                             << program.standardError();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(5)), 0) << "the program quit within seconds\n" << program.standardError();
}

}  // namespace
}  // namespace lilanbao
