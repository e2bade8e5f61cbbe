// The About window: its layout and version line, controls that follow the update service, the
// switch that re-reads the service, and the privacy note.
#include "fake_updater.h"
#include "support/update_site.h"
#include "updates/information_keys.h"
#include "updates/signatures.h"
#include "updates_ui/about_updates.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

using testing::FakeUpdater;

// With `sound` false the key is still valid Base64 but decodes to 31 bytes, which the service must
// report as a configuration issue rather than start with.
Information channel(bool sound)
{
    Information information = lilanbao::testing::soundChannel();
    if (!sound)
        information[publicKeyKey] = encodeBase64(std::string(31, 'k'));
    return information;
}

// A point on the check box's indicator; the box spans the window, far wider than its label.
QPoint indicator(const QWidget* box)
{
    return QPoint(8, box->height() / 2);
}

// An About window over a real OnlineUpdates whose controller is a FakeUpdater. Tests drive the
// fake or the service and then read the window's controls.
struct Window {
    explicit Window(Information information, bool startSucceeds = true, std::optional<std::string> paused = std::nullopt)
    {
        OnlineUpdates::Services services;
        // The lambda keeps `this` to fill in `updater`, so a Window must stay where it was built.
        // The two settings are captured by value because the constructor's parameters may be gone
        // when it runs.
        services.makeController = [this, startSucceeds, paused](UpdaterDelegate& delegate) {
            auto fake = std::make_unique<FakeUpdater>(delegate);
            fake->startSucceeds = startSucceeds;
            fake->paused = paused;
            // Borrowed before ownership goes to the caller; the pointer is good only as long as
            // the service keeps the controller.
            updater = fake.get();
            return fake;
        };
        // The service comes first because the window is built on a reference to it.
        updates = std::make_unique<OnlineUpdates>(information, std::move(services));
        about = std::make_unique<AboutUpdates>(*updates, QIcon());
    }
    // The window goes before the service it refers to. The declaration order of the members gives
    // the same sequence.
    ~Window() { about.reset(); }

    // Null until the service has asked for its controller.
    FakeUpdater* updater = nullptr;
    std::unique_ptr<OnlineUpdates> updates;
    std::unique_ptr<AboutUpdates> about;
};

TEST(about_updates, the_window_and_its_version_line)
{
    Information information = channel(true);
    information[shortVersionKey] = std::string("1.2.0");
    information[buildVersionKey] = std::string("120");
    Window window(information);
    EXPECT_EQ(window.about->windowTitle(), QStringLiteral("关于理栏宝"));
    EXPECT_EQ(window.about->size(), QSize(464, 354));
    EXPECT_EQ(window.about->versionLine()->text(), QStringLiteral("版本 1.2.0（120）"));
    EXPECT_EQ(window.about->checkButton()->accessibleName(), QStringLiteral("检查理栏宝更新"));

    // A missing version shows as a dash in its own place, so one known version is still shown
    // beside an unknown one.
    EXPECT_EQ(versionLine({}), QStringLiteral("版本 —（—）")) << "an information file without versions";
    EXPECT_EQ(versionLine({{shortVersionKey, std::string("1.2.0")}}), QStringLiteral("版本 1.2.0（—）"));
}

TEST(about_updates, before_the_service_starts_or_when_it_cannot_the_controls_are_off_and_the_reason_shows)
{
    // Each row leaves the service not running for a different reason, and the status text must
    // tell the three apart.
    const struct {
        const char* name;
        Information information;
        bool startSucceeds;
        const char* status;
    } cases[] = {
        {"not started yet", channel(true), true, "尚未检查更新"},
        {"a configuration issue", channel(false), true, "更新签名配置有误，请联系开发者"},
        {"start failed", channel(true), false, "更新服务未能启动，请重新打开理栏宝后重试"},
    };
    for (const auto& c : cases) {
        Window window(c.information, c.startSucceeds);
        // The first row is recognised by its name, so renaming it would start the service and
        // change what the row tests.
        if (std::string(c.name) != "not started yet")
            window.updates->start();
        window.about->present();
        EXPECT_FALSE(window.about->checkButton()->isEnabled()) << c.name;
        EXPECT_FALSE(window.about->automaticBox()->isEnabled()) << c.name;
        EXPECT_EQ(window.about->status()->text().toStdString(), c.status) << c.name;
    }
}

TEST(about_updates, the_switch_re_reads_the_service_so_a_refused_change_flips_back)
{
    Window window(channel(true));
    window.updates->start();
    window.about->present();
    ASSERT_TRUE(window.about->automaticBox()->isEnabled());
    ASSERT_TRUE(window.about->checkButton()->isEnabled());

    // This click turns the choice on in the service, and the box must agree. It is the starting
    // point for the refusal below.
    QTest::mouseClick(window.about->automaticBox(), Qt::LeftButton, {}, indicator(window.about->automaticBox()));
    EXPECT_TRUE(window.updater->automatic);
    EXPECT_TRUE(window.about->automaticBox()->isChecked());

    window.updater->refusesAutomaticChange = true;
    // The click asks for off and the fake refuses. A box that kept the state the click gave it
    // would now be unchecked, so staying checked shows that it was read again from the service.
    QTest::mouseClick(window.about->automaticBox(), Qt::LeftButton, {}, indicator(window.about->automaticBox()));
    EXPECT_TRUE(window.about->automaticBox()->isChecked()) << "the service kept it on";

    // A change in the service shows at once.
    window.updater->canCheck = false;
    // The new answer is stored before the change is announced, since a listener reads the property
    // when it hears of it.
    window.updater->changed(UpdaterProperty::canCheckForUpdates);
    EXPECT_FALSE(window.about->checkButton()->isEnabled());
}

TEST(about_updates, while_updates_are_paused_the_status_says_why_and_only_a_check_can_be_asked_for)
{
    // The pause can be there when the service starts or turn up at the end of an update cycle.
    // Both ways must lead to the same status and controls.
    for (const bool fromTheStart : {true, false}) {
        Window window(channel(true), true, fromTheStart ? std::optional<std::string>("更新记录无法读取") : std::nullopt);
        window.updates->start();
        window.about->present();
        if (!fromTheStart) {
            EXPECT_TRUE(window.about->automaticBox()->isEnabled()) << "not paused yet";
            window.updater->paused = "更新记录无法读取";
            // The fake is already paused at this point, so whatever the window reads on this call
            // agrees with the error passed in.
            window.updates->didFinishUpdateCycle(UpdateError{errors::updatesPaused, "更新记录无法读取"});
        }
        EXPECT_EQ(window.about->status()->text().toStdString(), OnlineUpdates::pausedText) << fromTheStart;
        EXPECT_FALSE(window.about->automaticBox()->isEnabled()) << fromTheStart << ": the choice cannot be saved";
        EXPECT_TRUE(window.about->checkButton()->isEnabled()) << fromTheStart << ": a check reads the record again";
    }
}

TEST(about_updates, the_status_line_shows_a_version_from_the_feed_as_plain_text)
{
    Window window(channel(true));
    window.updates->start();
    AppcastItem item;
    // Markup in a feed's version. A QLabel left at its automatic format would take this for rich
    // text and render the tags instead of showing them.
    item.shortVersion = R"(<img src="https://tracker.example/p.png"><b>1.0.1</b>)";
    // Calls the delegate method directly, so no feed has to be fetched. It comes before present(),
    // so the window must pick up a state reached while it was not shown.
    window.updates->didFindValidUpdate(item);
    window.about->present();
    EXPECT_EQ(window.about->status()->text().toStdString(), "发现新版本 " + item.shortVersion);
    EXPECT_EQ(window.about->status()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.about->versionLine()->textFormat(), Qt::PlainText) << "the information file's versions too";
}

TEST(about_updates, the_privacy_note_says_what_is_stored_sent_and_verified)
{
    Window window(channel(true));
    window.about->present();
    // The click below needs a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.about.get()));
    QTest::mouseClick(window.about->privacyButton(), Qt::LeftButton);
    // The box is found as a child of the About window, which also ties its life to that window.
    auto* alert = window.about->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr) << "a sheet on the About window";
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("理栏宝更新与隐私"));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("知道了"));
    const QString note = alert->informativeText();
    // Points the note must make, looked up as substrings so that the wording around them can
    // change.
    for (const char* point : {"配置", "分组", "应用列表", "图标顺序", "这台电脑", "更新服务器", "IP 地址", "理栏宝的版本", "系统版本",
                              "系统信息收集没有开启", "不会上传", "随时关闭", "由你确认", "签名校验"})
        EXPECT_TRUE(note.contains(QString::fromUtf8(point))) << point;
    // Exactly one blank line, which means two paragraphs.
    EXPECT_EQ(note.count(QStringLiteral("\n\n")), 1) << "two paragraphs";
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    // Deferred deletions are carried out by an event loop, and none is running here. Without this
    // call a closed box waiting for deletion would still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.about->findChildren<QMessageBox*>().size(), 0) << "知道了 closes it";

    window.about->showPrivacy(nullptr);
    EXPECT_EQ(window.about->findChildren<QMessageBox*>().size(), 0) << "nothing without a sender's window";
}

}  // namespace
}  // namespace lilanbao::updates
