// The update service: configuration issues, start, the status line from the updater's events,
// the veto, and change notices that always arrive on the main thread.
#include "fake_updater.h"
#include "platform/qt/qt_dispatch.h"
#include "support/update_site.h"
#include "updates/information_keys.h"
#include "updates/online_updates.h"
#include "updates/signatures.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace lilanbao::updates {
namespace {

using testing::FakeUpdater;

// The valid configuration that the tests start from; a test that needs a bad one copies it and
// overwrites a key.
Information sound()
{
    return lilanbao::testing::soundChannel();
}

// Builds an OnlineUpdates on top of a FakeUpdater and records what it does to its surroundings.
// The callbacks capture this, so a Service has to stay where it was constructed.
struct Service {
    explicit Service(Information information = sound())
    {
        OnlineUpdates::Services services;
        // This runs when the service makes its controller, not when it is constructed. A test can
        // therefore still set startSucceeds and lastCheck between creating the Service and calling
        // start().
        services.makeController = [this](UpdaterDelegate& delegate) {
            ++controllersMade;
            auto fake = std::make_unique<FakeUpdater>(delegate);
            fake->startSucceeds = startSucceeds;
            fake->lastCheck = lastCheck;
            // Ownership leaves with the returned pointer; this raw copy is for the tests. It
            // dangles once the service drops its controller, as after a failed start or after
            // updates is reset, so don't touch it then.
            updater = fake.get();
            return fake;
        };
        services.dispatch = &dispatch;
        services.bringToFront = [this] { ++broughtToFront; };
        services.formatDate = [](double seconds) { return "date " + std::to_string(static_cast<long>(seconds)); };
        updates = std::make_unique<OnlineUpdates>(std::move(information), std::move(services));
        updates->setOnChange([this] {
            ++notices;
            // The thread is recorded per notice so that a test can prove where the callback ran,
            // not just that it ran.
            noticeThreads.push_back(std::this_thread::get_id());
        });
    }

    // The order of the members matters. They are destroyed from the bottom up, so updates goes
    // first, while the dispatcher, the counters and the thread list that its callbacks use still
    // exist.
    QtDispatch dispatch;
    bool startSucceeds = true;
    std::optional<double> lastCheck;
    int controllersMade = 0;
    int broughtToFront = 0;
    int notices = 0;
    std::vector<std::thread::id> noticeThreads;
    FakeUpdater* updater = nullptr;
    std::unique_ptr<OnlineUpdates> updates;
};

TEST(online_updates, a_configuration_issue_is_the_status_and_start_does_nothing)
{
    Information information = sound();
    // Just the feed address changes, to one with a query, so the rest of the configuration is
    // still sound. The issue has to show before start() and remain the status after it.
    information[feedURLKey] = std::string("https://updates.lilanbao.app/appcast.xml?beta=1");
    Service service(information);
    EXPECT_EQ(service.updates->statusText(), "更新地址配置有误，请联系开发者");
    service.updates->start();
    EXPECT_EQ(service.controllersMade, 0);
    EXPECT_FALSE(service.updates->available());
    EXPECT_FALSE(service.updates->canCheckForUpdates());
    EXPECT_EQ(service.updates->statusText(), "更新地址配置有误，请联系开发者");
}

TEST(online_updates, start_keeps_the_controller_or_reports_that_it_failed)
{
    Service failing;
    // Set after construction and still in time, because the fake is made inside start().
    failing.startSucceeds = false;
    EXPECT_EQ(failing.updates->statusText(), "尚未检查更新");
    failing.updates->start();
    EXPECT_FALSE(failing.updates->available());
    EXPECT_EQ(failing.updates->statusText(), "更新服务未能启动，请重新打开理栏宝后重试");
    EXPECT_EQ(failing.notices, 1);
    EXPECT_FALSE(failing.updates->canCheckForUpdates()) << "no controller remains";

    Service working;
    working.lastCheck = 1765800000;
    working.updates->start();
    working.updates->start();  // once
    EXPECT_EQ(working.controllersMade, 1);
    EXPECT_TRUE(working.updates->available());
    EXPECT_EQ(working.updates->statusText(), "上次检查：date 1765800000");
    // Starting may already have notified, so the three changes are counted from here.
    const int before = working.notices;
    working.updater->changed(UpdaterProperty::automaticallyChecksForUpdates);
    working.updater->changed(UpdaterProperty::canCheckForUpdates);
    working.updater->changed(UpdaterProperty::lastUpdateCheckDate);
    EXPECT_EQ(working.notices, before + 3) << "each observed property notifies";
}

TEST(online_updates, the_automatic_setting_reads_false_and_ignores_writes_until_started)
{
    Service service;
    // With no controller yet there is nothing to hold the setting, so this write is lost rather
    // than kept for later. The same call after start() reaches the fake, whose value begins as
    // false.
    service.updates->setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(service.updates->automaticallyChecksForUpdates());
    service.updates->start();
    service.updates->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(service.updates->automaticallyChecksForUpdates());
}

TEST(online_updates, a_check_vetoed_by_the_controller_leaves_the_updater_untouched)
{
    Service service;
    service.updates->start();
    bool editing = true;
    // The closure reads editing by reference, so flipping the variable below lifts the veto
    // without installing a new callback.
    service.updates->setCanProceed([&] { return !editing; });
    service.updates->checkForUpdates();
    EXPECT_EQ(service.updater->checks, 0);
    // A refused check must not raise the window either; both counters move together once the check
    // is allowed.
    EXPECT_EQ(service.broughtToFront, 0);
    EXPECT_EQ(service.updates->statusText(), "请先完成或取消正在编辑的设置，再检查更新");
    const auto refusal = service.updates->mayPerformUpdateCheck();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, 1);
    EXPECT_EQ(refusal->description, "请先完成或取消正在编辑的设置，再检查更新。");
    EXPECT_EQ(service.updates->mayInstallUpdate()->description, "请先保存或取消正在编辑的设置，再退出或安装更新");

    editing = false;
    // An empty result means that the check may go ahead; a refusal carries the code and the text
    // tested above.
    EXPECT_FALSE(service.updates->mayPerformUpdateCheck());
    service.updates->checkForUpdates();
    EXPECT_EQ(service.updater->checks, 1);
    EXPECT_EQ(service.broughtToFront, 1);
    EXPECT_EQ(service.updates->statusText(), "正在检查更新…");

    // The service has to ask the updater before passing a check on: the count stays at 1 although
    // nothing vetoes this call.
    service.updater->canCheck = false;  // a check is running
    service.updates->checkForUpdates();
    EXPECT_EQ(service.updater->checks, 1);
}

TEST(online_updates, events_become_the_status_line)
{
    AppcastItem release;
    release.shortVersion = "1.0.1";
    // A row gives the status to start from, the event to raise and the status expected afterwards.
    // The same event can end differently by starting point: a cycle that finishes without error
    // turns "checking" into "ended" but leaves a found version on display.
    const struct {
        const char* name;
        std::string before;
        std::function<void(OnlineUpdates&)> event;
        std::string after;
    } cases[] = {
        {"found", "正在检查更新…", [&](OnlineUpdates& u) { u.didFindValidUpdate(release); }, "发现新版本 1.0.1"},
        {"latest", "正在检查更新…", [](OnlineUpdates& u) { u.didNotFindUpdate(NoUpdateReason::onLatestVersion); }, "当前已是最新版本"},
        {"too old", "正在检查更新…", [](OnlineUpdates& u) { u.didNotFindUpdate(NoUpdateReason::systemIsTooOld); },
         "暂无适用于此 Mac 的新版本"},
        {"unknown", "正在检查更新…", [](OnlineUpdates& u) { u.didNotFindUpdate(NoUpdateReason::unknown); }, "暂无适用于此 Mac 的新版本"},
        {"installing", "发现新版本 1.0.1", [&](OnlineUpdates& u) { u.willInstallUpdate(release); },
         "正在安装更新，完成后将重新打开理栏宝…"},
        {"finished while checking", "正在检查更新…", [](OnlineUpdates& u) { u.didFinishUpdateCycle(std::nullopt); }, "本次检查已结束"},
        {"finished keeps a found update", "发现新版本 1.0.1", [](OnlineUpdates& u) { u.didFinishUpdateCycle(std::nullopt); },
         "发现新版本 1.0.1"},
        {"1001 is no failure", "当前已是最新版本",
         [](OnlineUpdates& u) {
             u.didFinishUpdateCycle(UpdateError{1001, ""});
         },
         "当前已是最新版本"},
        {"4007 is no failure", "发现新版本 1.0.1",
         [](OnlineUpdates& u) {
             u.didFinishUpdateCycle(UpdateError{4007, ""});
         },
         "发现新版本 1.0.1"},
        {"4007 while checking", "正在检查更新…",
         [](OnlineUpdates& u) {
             // The code that left a found update alone above behaves here like a finish without
             // error, because the line still says a check is running and must not stay that way.
             u.didFinishUpdateCycle(UpdateError{4007, ""});
         },
         "本次检查已结束"},
        {"a failure", "发现新版本 1.0.1",
         [](OnlineUpdates& u) {
             // The description "offline" does not appear in the result: this failure gets a fixed
             // sentence. In the next row the error's own description is appended after the prefix,
             // so the user learns the reason.
             u.didFinishUpdateCycle(UpdateError{2001, "offline"});
         },
         "检查或下载失败，请检查网络后重试"},
        {"an installation that could not start says why", "正在安装更新，完成后将重新打开理栏宝…",
         [](OnlineUpdates& u) {
             u.didFinishUpdateCycle(UpdateError{4001, "未能恢复菜单栏图标，请检查收纳授权后再次退出"});
         },
         "未能安装更新：未能恢复菜单栏图标，请检查收纳授权后再次退出"},
    };
    // A fresh service per row keeps the status and notice count of one case out of the next.
    for (const auto& c : cases) {
        Service service;
        service.updates->start();
        // Reach the state before through the same events a check goes through.
        if (c.before == "正在检查更新…")
            service.updates->checkForUpdates();
        else if (c.before == "发现新版本 1.0.1")
            service.updates->didFindValidUpdate(release);
        else if (c.before == "正在安装更新，完成后将重新打开理栏宝…")
            service.updates->willInstallUpdate(release);
        else
            service.updates->didNotFindUpdate(NoUpdateReason::onLatestVersion);
        // Guards the set-up: if the starting status was not reached, the final comparison would
        // prove nothing. The row's name tells which case stopped the test.
        ASSERT_EQ(service.updates->statusText(), c.before) << c.name;
        // Reaching the starting state has notified too; from here exactly one more notice is
        // expected, even where the text stays the same.
        const int before = service.notices;
        c.event(*service.updates);
        EXPECT_EQ(service.updates->statusText(), c.after) << c.name;
        EXPECT_EQ(service.notices, before + 1) << c.name << ": notified";
    }
}

TEST(online_updates, notices_from_other_threads_arrive_on_the_main_thread_and_not_after_the_service_is_gone)
{
    Service service;
    service.updates->start();
    // Joining first means the call has fully returned, while this thread has not yet processed
    // events. A count of 0 thus shows that the notice was queued and not delivered directly.
    std::thread([&] { service.updates->didFinishUpdateCycle(std::nullopt); }).join();
    EXPECT_EQ(service.notices, 0) << "not called on the other thread";
    QElapsedTimer clock;
    clock.start();
    // Queued notices run only while this thread processes events. The loop stops at the first one
    // and gives up after five seconds, so a lost notice fails the test instead of hanging it.
    while (service.notices == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(service.notices, 1);
    EXPECT_EQ(service.noticeThreads.front(), std::this_thread::get_id());

    // Here the notice is still waiting in the queue when the service is destroyed. Processing
    // events afterwards must drop it; the count stays at the 1 from the first half.
    std::thread([&] { service.updates->didFinishUpdateCycle(std::nullopt); }).join();
    service.updates.reset();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(service.notices, 1) << "nothing happens once the service is gone";
}

}  // namespace
}  // namespace lilanbao::updates
