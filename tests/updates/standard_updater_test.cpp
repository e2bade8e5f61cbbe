// The standard updater against a real HTTPS site on 127.0.0.1: a found update is downloaded,
// verified and staged; every attack is refused with the installed bundle byte-identical.
#include "platform/posix/posix_bundles.h"
#include "platform/posix/posix_file_system.h"
#include "platform/qt/qt_dispatch.h"
#include "support/qt_wait.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"
#include "updates/bundle_archive.h"
#include "updates/information_keys.h"
#include "updates/online_updates.h"
#include "updates/standard_updater.h"
#include "updates/update_helper.h"
#include "updates/update_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <archive_entry.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

// Answers like a person would, and remembers what it was shown.
class RecordingDriver final : public UserDriver {
public:
    // The reply is called before this method returns, so the updater must cope with an answer that
    // arrives inside its own call. `beforeAnswer` runs first and lets a test change something
    // between the offer and the answer.
    void showUpdateFound(const AppcastItem& item, const std::optional<std::string>& lastAttempt,
                         std::function<void(UpdateAnswer)> reply) override
    {
        found.push_back(item.shortVersion);
        // No earlier attempt is stored as an empty string, which keeps this list in step with
        // `found`, index by index.
        lastAttempts.push_back(lastAttempt.value_or(""));
        if (beforeAnswer)
            beforeAnswer();
        reply(answer);
    }
    void showDownloadStarted(const AppcastItem&, std::function<void()> cancel) override
    {
        ++downloads;
        // Cancelling here happens inside the updater's call. It has to come before the move below,
        // after which `cancel` no longer holds the callback.
        if (cancelDownload)
            cancel();
        cancelNow = std::move(cancel);
    }
    void showDownloadProgress(std::uint64_t, std::uint64_t) override { ++progressReports; }
    void showVerifying() override
    {
        ++verifications;
        // Uses the callback kept by showDownloadStarted. Without a download started before,
        // `cancelNow` would be empty and calling it would throw std::bad_function_call.
        if (cancelWhileVerifying)
            cancelNow();
    }
    void showInstalling() override { ++installs; }
    void showUpToDate(NoUpdateReason) override { ++upToDate; }
    void showUpdateError(const std::string& message) override { errors.push_back(message); }
    void dismiss() override {}

    // By default an offered update is accepted, so a check runs on until the program is asked to
    // quit. Tests that check several times have to choose another answer.
    UpdateAnswer answer = UpdateAnswer::install;
    bool cancelDownload = false;
    bool cancelWhileVerifying = false;
    std::function<void()> cancelNow;
    std::function<void()> beforeAnswer;
    std::vector<std::string> found;
    std::vector<std::string> lastAttempts;  // beside each version found; empty for none
    std::vector<std::string> errors;
    int downloads = 0;
    int progressReports = 0;
    int verifications = 0;
    int installs = 0;
    int upToDate = 0;
};

// A bundle at 1.0.0 (build 100) and the site it updates from. `beforeStart` prepares the
// folder before the updater starts.
struct Installation {
    explicit Installation(const std::function<void(Installation&)>& beforeStart = {})
        : files(folder.path())
        , bundle(folder.path() / "Applications" / "理栏宝.app")
    {
        testing::writeBundle(bundle, "1.0.0", "100", site.url("appcast.xml"), site.publicKeyBase64());
        // The snapshot is taken before any updater exists and covers the whole Applications
        // folder, not only the bundle, so a file left beside the bundle also counts as a change.
        before = testing::treeSnapshot(folder.path() / "Applications");
        updates = makeUpdates();
        // Runs between building the updates object and starting it, when a test can still put a
        // state file in place or exchange the helper.
        if (beforeStart)
            beforeStart(*this);
        updates->start();
    }
    // The updater goes first, while the dispatch, the driver and the files it refers to still
    // exist. Then the helper's transfers are cancelled, and the dispatch is stopped last.
    ~Installation()
    {
        updates.reset();
        helper->cancelAll();
        dispatch.stop();
    }

    // Runs everything queued on the main queue so far.
    void drainMainQueue()
    {
        bool reached = false;
        // A marker queued behind the work already there: once it has run, that work has run too.
        // Tests that expect no message need this, because silence proves nothing while a message
        // may still be waiting.
        dispatch.async([&] { reached = true; });
        ASSERT_TRUE(testing::processEventsUntil([&] { return reached; }));
    }

    // The program quit and started again on the same folders.
    void startAgain()
    {
        // Without this reset the assignment below would build the new object while the old one
        // still lived, and two updaters would share one state file.
        updates.reset();
        updates = makeUpdates();
        updates->start();
    }

    std::unique_ptr<OnlineUpdates> makeUpdates()
    {
        OnlineUpdates::Services services;
        services.dispatch = &dispatch;
        // The lambda reads the members when it is called, not when makeUpdates() runs. A helper
        // exchanged later therefore reaches only controllers made after the exchange.
        services.makeController = [this](UpdaterDelegate& delegate) {
            UpdaterSetup setup;
            setup.work = helper;
            setup.installer = std::make_shared<BundleInstaller>(std::make_shared<PosixBundles>(), bundle);
            setup.publicKey = site.key().publicKey;
            // This is the build number, which is compared with an item's `version`: 101 is newer
            // than 100, and 99 is older. The 1.0.x names are for display.
            setup.installedVersion = "100";
            setup.systemVersion = "14";
            setup.stateFile = stateFile();
            // An empty result agrees to quit, and a text refuses with that reason. The test
            // process never really quits, so the counter is the only trace of the request.
            setup.quitToInstall = [this]() -> std::optional<std::string> {
                ++quitRequests;
                return quitRefusal;
            };
            auto updater = std::make_unique<StandardUpdater>(delegate, driver, dispatch, files, std::move(setup));
            return updater;
        };
        // The bundle's information is read from disk at each call, so startAgain() sees the bundle
        // as it is then.
        return std::make_unique<OnlineUpdates>(PosixBundles().open(bundle)->info, std::move(services));
    }

    std::filesystem::path stateFile() const { return folder.path() / "Library" / "Application Support" / "理栏宝" / "updates.json"; }
    // The staging folder lies beside the bundle inside Applications, so the snapshot comparison in
    // unchanged() also notices a staged update.
    std::filesystem::path staging() const { return bundle.parent_path() / ".理栏宝.app.update"; }

    // A release of 1.0.1 (build 101) on the site, announced by the signed feed.
    AppcastItem publish(const std::string& archiveName = "lilanbao-101.tar")
    {
        testing::TemporaryFolder build;
        testing::writeBundle(build.path() / "理栏宝.app", "1.0.1", "101", site.url("appcast.xml"), site.publicKeyBase64());
        const auto archive = archiveBundle(build.path() / "理栏宝.app");
        return site.putArchive(archiveName, *archive, "101", "1.0.1");
    }

    // Checks and waits until the cycle ended or the program was asked to quit.
    void check()
    {
        ASSERT_TRUE(updates->canCheckForUpdates());
        updates->checkForUpdates();
        QElapsedTimer clock;
        clock.start();
        // A request to quit also ends the wait, since the cycle may stay open after it. The
        // counter is never reset, so once a quit was requested, a further check on the same
        // installation would return without waiting.
        while (!updates->canCheckForUpdates() && quitRequests == 0 && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(updates->canCheckForUpdates() || quitRequests > 0) << "the cycle ended";
    }

    bool unchanged() const { return testing::treeSnapshot(folder.path() / "Applications") == before; }

    // Members are initialised in the order of declaration. The site comes before the helper, which
    // needs its certificate authority, and the folder before `files` and `bundle`, which need its
    // path.
    testing::UpdateSite site;
    // Every check and download goes through the built update helper, as in the program.
    std::shared_ptr<UpdateHelper> helper =
        std::make_shared<UpdateHelper>(UpdateHelper::Options{testing::updateHelper(), {site.certificateAuthority()}});
    testing::TemporaryFolder folder;
    PosixFileSystem files;
    std::filesystem::path bundle;
    std::map<std::string, std::string> before;
    RecordingDriver driver;
    QtDispatch dispatch;
    int quitRequests = 0;
    std::optional<std::string> quitRefusal;
    // Declared last and so destroyed first, because it works with the driver, the dispatch and the
    // files above.
    std::unique_ptr<OnlineUpdates> updates;
};

TEST(standard_updater, a_new_version_is_found_downloaded_verified_staged_and_the_program_asked_to_quit)
{
    Installation installation;
    installation.site.putFeed({installation.publish()});
    installation.check();
    EXPECT_EQ(installation.driver.found, std::vector<std::string>{"1.0.1"});
    EXPECT_EQ(installation.quitRequests, 1);
    EXPECT_EQ(installation.updates->statusText(), "正在安装更新，完成后将重新打开理栏宝…");
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(installation.driver.errors.empty()) << installation.driver.errors.front();
    EXPECT_GT(installation.driver.verifications, 0);
    EXPECT_EQ(PosixBundles().open(installation.staging())->infoText(buildVersionKey), "101");
    // The staging folder lies in the folder the snapshot covers, so unchanged() is false as soon
    // as an update is staged. That is why the staged copy is accepted as the reason here, and the
    // installed build is checked on its own below.
    EXPECT_TRUE(installation.unchanged() || std::filesystem::exists(installation.staging()))
        << "the installed bundle is untouched until the program has quit";
    EXPECT_EQ(PosixBundles().open(installation.bundle)->infoText(buildVersionKey), "100");
    EXPECT_TRUE(readUpdateState(installation.files, installation.stateFile())->lastCheck) << "the check date is kept";
}

TEST(standard_updater, answers_other_than_install_leave_everything_as_it_was)
{
    for (const UpdateAnswer answer : {UpdateAnswer::skipThisVersion, UpdateAnswer::remindLater}) {
        Installation installation;
        installation.site.putFeed({installation.publish()});
        installation.driver.answer = answer;
        installation.check();
        EXPECT_EQ(installation.driver.downloads, 0);
        EXPECT_EQ(installation.updates->statusText(), "发现新版本 1.0.1") << "the finished cycle keeps it";
        // Skipping is remembered by build number, "101", and not by the shown name "1.0.1".
        // Putting it off until later writes no skipped version.
        EXPECT_EQ(readUpdateState(installation.files, installation.stateFile())->skippedVersion,
                  answer == UpdateAnswer::skipThisVersion ? std::optional<std::string>("101") : std::nullopt);
        EXPECT_TRUE(installation.unchanged());
    }
}

TEST(standard_updater, a_cancelled_download_or_a_vetoed_install_keeps_the_found_version_in_the_status)
{
    {
        Installation installation;
        installation.site.putFeed({installation.publish()});
        // The cancel arrives inside showDownloadStarted, before any progress has been reported.
        installation.driver.cancelDownload = true;
        installation.check();
        EXPECT_EQ(installation.quitRequests, 0);
        EXPECT_EQ(installation.updates->statusText(), "发现新版本 1.0.1");
        EXPECT_FALSE(std::filesystem::exists(installation.staging()));
    }
    {
        // 取消 while the download is verified: the update was not installed yet, so it is not.
        Installation installation;
        installation.site.putFeed({installation.publish()});
        installation.driver.cancelWhileVerifying = true;
        installation.check();
        // One verification shows that the cancel came during that stage and not earlier, during
        // the download.
        EXPECT_EQ(installation.driver.verifications, 1);
        EXPECT_EQ(installation.quitRequests, 0);
        EXPECT_EQ(installation.driver.installs, 0);
        EXPECT_TRUE(installation.driver.errors.empty());
        EXPECT_EQ(installation.updates->statusText(), "发现新版本 1.0.1");
        EXPECT_FALSE(std::filesystem::exists(installation.staging()));
        EXPECT_TRUE(installation.unchanged());
    }
    {
        Installation installation;
        installation.site.putFeed({installation.publish()});
        bool editing = false;
        // The check is allowed to start because `editing` is still false. It turns true just
        // before the answer, so the veto meets an update the person has already accepted.
        installation.updates->setCanProceed([&] { return !editing; });
        installation.driver.beforeAnswer = [&] { editing = true; };  // a sheet opened while the dialog showed
        installation.check();
        // The veto acts before the quit callback is reached. In the next block the callback itself
        // refuses, and there the count is 1.
        EXPECT_EQ(installation.quitRequests, 0);
        EXPECT_EQ(installation.driver.errors, std::vector<std::string>{"请先保存或取消正在编辑的设置，再退出或安装更新"});
        EXPECT_EQ(installation.updates->statusText(), "发现新版本 1.0.1");
        EXPECT_FALSE(std::filesystem::exists(installation.staging()));
        EXPECT_TRUE(installation.unchanged());
    }
    {
        Installation installation;
        installation.site.putFeed({installation.publish()});
        // The quit path refused (the icons could not be switched back on): the cause shows, not a
        // network failure.
        installation.quitRefusal = "未能恢复菜单栏图标，请检查收纳授权后再次退出";
        installation.check();
        EXPECT_EQ(installation.quitRequests, 1);
        EXPECT_EQ(installation.updates->statusText(), "未能安装更新：未能恢复菜单栏图标，请检查收纳授权后再次退出");
        EXPECT_EQ(installation.driver.errors, std::vector<std::string>{"未能恢复菜单栏图标，请检查收纳授权后再次退出"});
        EXPECT_FALSE(std::filesystem::exists(installation.staging()));
        EXPECT_TRUE(installation.unchanged());
    }
}

TEST(standard_updater, an_updater_gone_while_a_transfer_is_on_the_way_is_never_touched_again)
{
    // The feed, or the archive once the update is accepted, is held back by the site; the updater
    // goes meanwhile, and the transfer ends only when the dispatch stops.
    for (const std::string held : {"appcast.xml", "lilanbao-101.tar"}) {
        Installation installation;
        installation.site.putFeed({installation.publish()});
        installation.site.delay(held, 1.5);
        // Called directly instead of through check(), which would wait for the cycle to end; here
        // the updater has to go in the middle of it.
        installation.updates->checkForUpdates();
        // The site has counted the request, so the transfer is under way when the updater is
        // destroyed. For the archive, this also means that the feed was accepted and the driver
        // has answered install.
        ASSERT_TRUE(testing::processEventsUntil([&] { return installation.site.requests(held) > 0; }, 20000)) << held;
        installation.updates.reset();
        // Stopping the dispatch here, before the expectations, gives a late result its last chance
        // to reach the driver or the quit callback while the test can still notice it.
        installation.dispatch.stop();
        EXPECT_EQ(installation.quitRequests, 0) << held;
        EXPECT_TRUE(installation.driver.errors.empty()) << held;
        EXPECT_FALSE(std::filesystem::exists(installation.staging())) << held;
        EXPECT_TRUE(installation.unchanged()) << held;
    }
}

// A hostile feed or archive that crashes the update helper costs this process nothing: the
// person is told, nothing of the bundle changes, and the next check works.
TEST(standard_updater, a_helper_that_crashes_on_the_feed_or_on_the_archive_leaves_everything_as_it_was_and_says_so)
{
    const struct {
        const char* name;
        // The check and the download each take one run of the helper. With 0 the first run counts
        // 1, which is more than 0, and crashes on the feed; with 1 the first run passes on to the
        // real helper and the second, counting 2, crashes on the archive.
        int realRunsFirst;  // runs of the real helper before the one that crashes
        const char* told;
    } cases[] = {
        {"on the feed", 0, StandardUpdater::helperStoppedCheckingText},
        {"on the archive", 1, StandardUpdater::helperStoppedDownloadingText},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder scripts;
        const auto runs = scripts.path() / "runs";
        const auto crashing = scripts.path() / "helper";
        // Counts its runs in a file; the run after `realRunsFirst` crashes once it has said hello.
        testing::writeFile(crashing,
                           "#!/bin/sh\necho run >> '" + runs.string() + "'\nif [ $(wc -l < '" + runs.string() + "') -gt "
                               + std::to_string(c.realRunsFirst) + " ]; then kill -SEGV $$; fi\nexec '" + testing::updateHelper().string()
                               + "'\n");
        ::chmod(crashing.c_str(), 0755);
        // Exchanged before start(), so that the first controller already gets the crashing helper.
        Installation installation([&](Installation& i) {
            i.helper = std::make_shared<UpdateHelper>(UpdateHelper::Options{crashing, {i.site.certificateAuthority()}});
        });
        installation.site.putFeed({installation.publish()});
        installation.check();
        EXPECT_EQ(installation.driver.errors, std::vector<std::string>{c.told}) << c.name;
        EXPECT_EQ(installation.updates->statusText(), OnlineUpdates::helperStoppedText) << c.name;
        EXPECT_EQ(installation.quitRequests, 0) << c.name;
        EXPECT_FALSE(std::filesystem::exists(installation.staging())) << c.name;
        EXPECT_TRUE(installation.unchanged()) << c.name;
        // The crash has to end the cycle; if it stayed open, no further check could be started.
        EXPECT_TRUE(installation.updates->canCheckForUpdates()) << c.name;

        // The helper works again (the hostile input is gone): the update goes through.
        installation.helper =
            std::make_shared<UpdateHelper>(UpdateHelper::Options{testing::updateHelper(), {installation.site.certificateAuthority()}});
        // The updater made earlier still shares the crashing helper, so exchanging the member has
        // no effect until a new controller is made.
        installation.startAgain();
        installation.check();
        EXPECT_EQ(installation.quitRequests, 1) << c.name;
    }
}

TEST(standard_updater, a_feed_older_than_one_already_accepted_is_refused)
{
    // One installation checks again and again while a mirror serves feeds of several dates.
    Installation installation;
    const AppcastItem release = installation.publish();
    // Answering install would raise the quit count at the first offer, and later calls of check()
    // would then return without waiting.
    installation.driver.answer = UpdateAnswer::remindLater;
    constexpr std::int64_t accepted = 1765800000;
    const struct {
        const char* name;
        std::optional<std::int64_t> published;
        // The order matters, as each step builds on the newest date accepted so far. The same feed
        // date passes while it is the newest known, and is refused at the end, after one 3600
        // seconds later has been accepted. An undated feed passes only until a date is known.
        bool refused;
    } steps[] = {
        {"an undated feed while no date is known", std::nullopt, false},
        {"the first dated feed", accepted, false},
        {"an older one", accepted - 1, true},
        {"one without a date", std::nullopt, true},
        {"the same one again", accepted, false},
        {"a newer one", accepted + 3600, false},
        {"the first one again", accepted, true},
    };
    std::size_t shown = 0;
    for (const auto& step : steps) {
        installation.site.putFeed({release}, step.published);
        // Cleared at each step so that the expectations see only this step's errors. `found` keeps
        // growing and is compared with the running count `shown`.
        installation.driver.errors.clear();
        installation.check();
        if (step.refused) {
            EXPECT_EQ(installation.driver.found.size(), shown) << step.name << ": nothing offered";
            // A replayed feed is reported with the same text as a failed signature, although its
            // signature is valid.
            EXPECT_EQ(installation.driver.errors, std::vector<std::string>{"更新列表未通过签名校验，已忽略。"}) << step.name;
            EXPECT_EQ(installation.updates->statusText(), "检查或下载失败，请检查网络后重试") << step.name;
        } else {
            // The macro evaluates its arguments once, so `shown` grows by exactly one for each
            // feed that is accepted.
            EXPECT_EQ(installation.driver.found.size(), ++shown) << step.name << ": offered";
            EXPECT_TRUE(installation.driver.errors.empty()) << step.name;
        }
    }
    EXPECT_EQ(readUpdateState(installation.files, installation.stateFile())->newestFeedPublished, accepted + 3600)
        << "the newest date accepted is kept for the next start";
}

TEST(standard_updater, an_install_that_did_not_happen_is_told_once_and_again_whenever_that_version_is_offered)
{
    const std::string why = "理栏宝所在的磁盘不支持替换正在使用的应用，请把理栏宝移到“应用程序”文件夹后再更新";
    // The record is written before start(), as if an earlier run had left it, so the updater finds
    // it when it starts.
    Installation installation([](Installation& i) {
        ASSERT_TRUE(recordFailedInstall(i.files, i.stateFile(), FailedInstall{"101", "1.0.1", InstallFailure::notSwapped}));
    });
    // The message does not have to be there when start() returns, so events are processed until it
    // arrives.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !installation.driver.errors.empty(); }, 20000)) << "told at the start";
    EXPECT_EQ(installation.driver.errors, std::vector<std::string>{"理栏宝 1.0.1 未能安装：" + why + "。"});
    EXPECT_EQ(installation.updates->statusText(), "未能安装更新：" + why);
    // The record stays in the file and is only marked as told. The mark prevents a second alert,
    // while the record still supplies the reason whenever that version is offered again.
    EXPECT_TRUE(readUpdateState(installation.files, installation.stateFile())->failedInstall->told);

    installation.startAgain();
    // Gives a second message the chance to arrive before the count is checked.
    installation.drainMainQueue();
    EXPECT_EQ(installation.driver.errors.size(), 1u) << "told once";
    EXPECT_EQ(installation.updates->statusText(), "尚未检查更新");

    // Offered again, the version comes with why it was not installed; a newer one without.
    installation.driver.answer = UpdateAnswer::remindLater;
    AppcastItem same = installation.publish();
    // Only the item's numbers differ, and its archive still holds build 101. That does not matter
    // here, because the driver puts each offer off and nothing is downloaded.
    AppcastItem newer = same;
    newer.version = "102";
    newer.shortVersion = "1.0.2";
    // The first version returns after the newer one to show that offering 1.0.2 does not erase the
    // record of 1.0.1.
    for (const AppcastItem& offered : {same, newer, same}) {
        installation.site.putFeed({offered});
        installation.check();
    }
    EXPECT_EQ(installation.driver.found, (std::vector<std::string>{"1.0.1", "1.0.2", "1.0.1"}));
    EXPECT_EQ(installation.driver.lastAttempts,
              (std::vector<std::string>{"上次安装未成功：" + why + "。", "", "上次安装未成功：" + why + "。"}));
}

TEST(standard_updater, a_record_of_an_install_that_happened_after_all_goes_without_a_word)
{
    // The version recorded is the one running now (it got in at a later attempt), or older.
    for (const char* version : {"100", "99"}) {
        Installation installation([&](Installation& i) {
            ASSERT_TRUE(recordFailedInstall(i.files, i.stateFile(), FailedInstall{version, version, InstallFailure::didNotStart}));
        });
        installation.drainMainQueue();
        EXPECT_TRUE(installation.driver.errors.empty()) << version;
        EXPECT_EQ(installation.updates->statusText(), "尚未检查更新") << version;
        // The record is removed from the file and not merely passed over, so a later start finds
        // nothing to judge.
        EXPECT_EQ(readUpdateState(installation.files, installation.stateFile())->failedInstall, std::nullopt) << version;
    }
}

TEST(standard_updater, a_feed_published_more_than_a_day_ahead_of_the_clock_is_refused_and_not_remembered)
{
    // Once remembered, such a date would refuse every honest feed until that day: one signed
    // with a wrong date would lock every client out of updates.
    Installation installation;
    const AppcastItem release = installation.publish();
    installation.driver.answer = UpdateAnswer::remindLater;
    // Taken from the dispatch the updater itself is given, so both judge by the same clock. It is
    // read once; the hour or more between each date and the limit absorbs the time the test takes.
    const auto now = static_cast<std::int64_t>(installation.dispatch.wallClock());
    constexpr std::int64_t day = 24 * 60 * 60;
    const struct {
        const char* name;
        std::int64_t published;
        bool refused;
    } steps[] = {
        {"two days ahead", now + 2 * day, true},
        {"a year ahead", now + 365 * day, true},
        {"now", now, false},
        {"23 hours ahead (this clock a little behind)", now + day - 3600, false},
    };
    std::size_t shown = 0;
    for (const auto& step : steps) {
        installation.site.putFeed({release}, step.published);
        installation.driver.errors.clear();
        installation.check();
        if (step.refused) {
            EXPECT_EQ(installation.driver.found.size(), shown) << step.name << ": nothing offered";
            EXPECT_EQ(installation.driver.errors,
                      std::vector<std::string>{"更新列表的发布时间比这台 Mac 的时间晚一天以上，已忽略。请检查日期与时间设置。"})
                << step.name;
        } else {
            EXPECT_EQ(installation.driver.found.size(), ++shown) << step.name << ": offered";
            EXPECT_TRUE(installation.driver.errors.empty()) << step.name;
        }
    }
    // The newest accepted date, 23 hours ahead, is what remains, and not the larger dates refused
    // before it.
    EXPECT_EQ(readUpdateState(installation.files, installation.stateFile())->newestFeedPublished, now + day - 3600);
}

TEST(standard_updater, a_state_file_that_cannot_be_read_pauses_updates_and_is_never_overwritten)
{
    // The file holds the replay protection, the skipped version and the daily-check choice: taken
    // as empty, all three would be lost at the next save.
    const std::string saved = formatUpdateState(UpdateState{true, 1765800000.0, std::string("99"), std::int64_t{1765800000}});
    const std::string paused = "更新记录“updates.json”无法读取，更新已暂停。文件已原样保留，下次检查更新时会重新读取。";
    const struct {
        const char* name;
        std::string text;  // what the file holds
        int readError;     // what the disk answers to reading it
    } cases[] = {
        {"not JSON", saved.substr(0, saved.size() / 2), 0},
        {"JSON but not a state", "[1, 2]", 0},
        {"a value of the wrong type", R"({"automaticallyChecks": true, "newestFeedPublished": "soon"})", 0},
        {"a read the disk refuses", saved, EIO},
    };
    for (const auto& c : cases) {
        Installation installation([&](Installation& i) {
            testing::writeFile(i.stateFile(), c.text);
            if (c.readError)
                i.files.setFault([&](PosixFileSystem::Step step, const std::filesystem::path& path) {
                    return step == PosixFileSystem::Step::read && path == i.stateFile() ? c.readError : 0;
                });
        });
        // Dated 60 seconds after the date in the saved state, so the feed counts as newer once
        // that state can be read again.
        installation.site.putFeed({installation.publish()}, 1765800000 + 60);
        EXPECT_EQ(installation.updates->statusText(), "更新已暂停：更新记录“updates.json”无法读取，已原样保留") << c.name;
        EXPECT_FALSE(installation.updates->automaticallyChecksForUpdates()) << c.name << ": the choice is not known";
        // The choice cannot be changed while updates are paused, since keeping it would mean
        // writing a new file over the unreadable one.
        installation.updates->setAutomaticallyChecksForUpdates(true);
        EXPECT_FALSE(installation.updates->automaticallyChecksForUpdates()) << c.name;

        installation.check();
        EXPECT_EQ(installation.driver.errors, std::vector<std::string>{paused}) << c.name << ": the check says why";
        EXPECT_EQ(installation.updates->statusText(), "更新已暂停：更新记录“updates.json”无法读取，已原样保留") << c.name;
        // The check stops before asking the site for anything: without the remembered date, a
        // replayed feed could not be recognised.
        EXPECT_EQ(installation.site.requests("appcast.xml"), 0) << c.name;
        // This reads the file directly and not through `files`, so the read error set above does
        // not affect it.
        EXPECT_EQ(testing::readFile(installation.stateFile()), c.text) << c.name << ": left as it was";

        // Once it reads again, updates go on from what it holds.
        installation.files.setFault(nullptr);
        // No restart follows: the running updater has to read the file again at the next check and
        // resume by itself.
        testing::writeFile(installation.stateFile(), saved);
        installation.driver.errors.clear();
        installation.check();
        EXPECT_TRUE(installation.driver.errors.empty()) << c.name;
        EXPECT_EQ(installation.driver.found, std::vector<std::string>{"1.0.1"}) << c.name;
        const auto state = readUpdateState(installation.files, installation.stateFile());
        ASSERT_TRUE(state) << c.name;
        EXPECT_TRUE(state->automaticallyChecks) << c.name;
        // The saved skip of build 99 survives and does not hold back build 101. If the state had
        // been taken as empty, it would be missing here.
        EXPECT_EQ(state->skippedVersion, "99") << c.name;
        EXPECT_EQ(state->newestFeedPublished, 1765800000 + 60) << c.name;
    }
}

// A sound 1.0.1 bundle but for one entry that escapes it.
std::string escapingArchive()
{
    const std::string plist = R"(<plist version="1.0"><dict><key>CFBundleExecutable</key><string>lilanbao</string>)"
                              R"(<key>CFBundleVersion</key><string>101</string></dict></plist>)";
    // Built entry by entry, because packing a folder could not produce a name that climbs out of
    // it. The plist states build 101 to match the feed, which leaves the last entry as the only
    // reason to refuse the archive.
    return testing::tarOf({{"Contents", AE_IFDIR, ""},
                           {"Contents/Info.plist", AE_IFREG, plist},
                           {"Contents/MacOS", AE_IFDIR, ""},
                           {"Contents/MacOS/lilanbao", AE_IFREG, "#!/bin/sh\n", false, true},
                           {"../escape", AE_IFREG, "evil"}});
}

TEST(standard_updater, every_attack_is_refused_and_the_bundle_stays_byte_identical)
{
    const struct {
        const char* name;
        // Sets up the site for one case, including the feed. All but the feed cases keep the feed
        // properly signed, so that the refusal has to come from the later step the case is about.
        std::function<void(Installation&)> arrange;
        bool upToDate = false;
    } cases[] = {
        {"a tampered archive",
         [](Installation& i) {
             const AppcastItem item = i.publish();
             std::string bytes = testing::readFile(i.site.root() / "lilanbao-101.tar");
             // Flips one bit a third of the way in. The length stays as announced, so only the
             // signature can tell the difference.
             bytes[bytes.size() / 3] ^= 0x20;
             i.site.put("lilanbao-101.tar", bytes);
             i.site.putFeed({item});
         }},
        {"a tampered feed",
         [](Installation& i) {
             i.site.putFeed({i.publish()});
             std::string feed = testing::readFile(i.site.root() / "appcast.xml");
             // Both names are 16 characters long, so the feed keeps its length. Using put()
             // instead of putFeed() leaves the signature made for the original text in place.
             feed.replace(feed.find("lilanbao-101.tar"), 16, "lilanbao-666.tar");
             i.site.put("appcast.xml", feed);
         }},
        {"an unsigned feed", [](Installation& i) { i.site.put("appcast.xml", writeAppcast("理栏宝", {i.publish()})); }},
        {"a feed signed by another key", [](Installation& i) { i.site.putSignedFeed({i.publish()}, generateKeyPair().secretKey); }},
        {"an archive signed by another key",
         [](Installation& i) {
             AppcastItem item = i.publish();
             // The signature is well formed and fits these very bytes, but belongs to a key the
             // installation does not hold. The feed around it is signed with the right one.
             item.archiveSignature = encodeBase64(sign(testing::readFile(i.site.root() / "lilanbao-101.tar"), generateKeyPair().secretKey));
             i.site.putFeed({item});
         }},
        {"an http enclosure",
         [](Installation& i) {
             AppcastItem item = i.publish();
             item.archiveURL = i.site.httpURL("lilanbao-101.tar");
             i.site.putFeed({item});
         }},
        {"a redirect to http",
         [](Installation& i) {
             AppcastItem item = i.publish();
             item.archiveURL = i.site.url("moved.tar");
             // The address in the feed is https, so checking it alone would not be enough; the
             // refusal has to come when the redirect is followed.
             i.site.redirect("moved.tar", i.site.httpURL("lilanbao-101.tar"));
             i.site.putFeed({item});
         }},
        {"an archive longer than its stated length",
         [](Installation& i) {
             AppcastItem item = i.publish();
             // The site serves the whole archive, 512 bytes more than the feed now announces.
             item.archiveLength -= 512;
             i.site.putFeed({item});
         }},
        {"an entry escaping the bundle",
         [](Installation& i) {
             const std::string archive = escapingArchive();
             i.site.putFeed({i.site.putArchive("lilanbao-101.tar", archive, "101", "1.0.1")});
         }},
        {"a truncated download",
         [](Installation& i) {
             const AppcastItem item = i.publish();
             // The item still states the full length, while the site delivers only half of it.
             i.site.truncate("lilanbao-101.tar", item.archiveLength / 2);
             i.site.putFeed({item});
         }},
        {"an archive of another version",
         [](Installation& i) {
             AppcastItem item = i.publish();
             // The signature and length fit the archive, but the bundle inside says 101 while the
             // feed promises 102. Only a comparison with the unpacked bundle's own version finds
             // this.
             item.version = "102";
             i.site.putFeed({item});
         }},
        {"a feed offering only older versions",
         [](Installation& i) {
             AppcastItem item = i.publish();
             // Build 99 is below the installed 100. The feed is valid, so this ends as up to date
             // and not as an error, which the `true` below selects.
             item.version = "99";
             item.shortVersion = "0.9.9";
             i.site.putFeed({item});
         },
         true},
    };
    for (const auto& c : cases) {
        // A new site, folder and updater for each case, so that a remembered feed date or a
        // leftover file cannot decide the next one.
        Installation installation;
        c.arrange(installation);
        installation.check();
        EXPECT_EQ(installation.quitRequests, 0) << c.name;
        EXPECT_TRUE(installation.unchanged()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(installation.staging())) << c.name;
        // "../escape" unpacked inside the staging folder would land one level up, in Applications,
        // which is where this looks.
        EXPECT_FALSE(std::filesystem::exists(installation.folder.path() / "Applications" / "escape")) << c.name;
        if (c.upToDate) {
            EXPECT_EQ(installation.updates->statusText(), "当前已是最新版本") << c.name;
            EXPECT_EQ(installation.driver.upToDate, 1) << c.name;
        } else {
            EXPECT_EQ(installation.updates->statusText(), "检查或下载失败，请检查网络后重试") << c.name;
            // Exactly one message: the person is told about the refusal, and not a second time
            // when the cycle ends.
            EXPECT_EQ(installation.driver.errors.size(), 1u) << c.name;
        }
    }
}

}  // namespace
}  // namespace lilanbao::updates
