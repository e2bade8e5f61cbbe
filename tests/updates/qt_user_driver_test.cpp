// The updater's own windows, driven with the mouse: the three answers, closing the window, the
// download's cancel button and the alerts.
#include "updates_ui/qt_user_driver.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

AppcastItem release()
{
    AppcastItem item;
    item.version = "101";
    item.shortVersion = "1.0.1";
    item.releaseNotes = "<b>不是标记</b>\n第二行";
    return item;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

TEST(qt_user_driver, each_answer_of_the_new_version_dialog)
{
    const struct {
        const char* name;
        std::function<void(UpdateFoundDialog&)> act;
        std::optional<UpdateAnswer> answer;
    } cases[] = {
        {"install", [](UpdateFoundDialog& d) { QTest::mouseClick(d.installButton(), Qt::LeftButton); }, UpdateAnswer::install},
        {"skip", [](UpdateFoundDialog& d) { QTest::mouseClick(d.skipButton(), Qt::LeftButton); }, UpdateAnswer::skipThisVersion},
        {"later", [](UpdateFoundDialog& d) { QTest::mouseClick(d.laterButton(), Qt::LeftButton); }, UpdateAnswer::remindLater},
        {"closed", [](UpdateFoundDialog& d) { d.close(); }, UpdateAnswer::remindLater},
        {"Escape", [](UpdateFoundDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, UpdateAnswer::remindLater},
    };
    for (const auto& c : cases) {
        QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
        std::vector<UpdateAnswer> answers;
        driver.showUpdateFound(release(), [&](UpdateAnswer answer) { answers.push_back(answer); });
        UpdateFoundDialog* dialog = driver.updateFoundDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->notes()->toPlainText(), QStringLiteral("<b>不是标记</b>\n第二行")) << "notes stay plain text";
        c.act(*dialog);
        settle();
        EXPECT_EQ(answers, std::vector<UpdateAnswer>{*c.answer}) << c.name;
        EXPECT_EQ(driver.updateFoundDialog(), nullptr) << c.name << ": the dialog is gone";
    }
}

TEST(qt_user_driver, dismissing_is_no_answer)
{
    QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
    int answers = 0;
    driver.showUpdateFound(release(), [&](UpdateAnswer) { ++answers; });
    driver.dismiss();
    settle();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(driver.updateFoundDialog(), nullptr);
}

TEST(qt_user_driver, the_download_shows_progress_and_cancels_once)
{
    QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
    int cancels = 0;
    driver.showDownloadStarted(release(), [&] { ++cancels; });
    UpdateProgressDialog* dialog = driver.progressDialog();
    ASSERT_NE(dialog, nullptr);
    driver.showDownloadProgress(512 * 1024, 2 * 1024 * 1024);
    EXPECT_EQ(dialog->progressBar()->value(), 250);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    dialog->close();
    EXPECT_EQ(cancels, 1) << "closing after cancelling asks nothing more";

    driver.showDownloadStarted(release(), [&] { ++cancels; });
    driver.progressDialog()->close();
    EXPECT_EQ(cancels, 2) << "closing the window cancels the download";

    driver.showDownloadStarted(release(), [&] { ++cancels; });
    driver.showVerifying();
    EXPECT_FALSE(driver.progressDialog()->cancelButton()->isEnabled()) << "verification cannot be cancelled";
    EXPECT_EQ(driver.progressDialog()->message()->text(), QStringLiteral("正在验证更新…"));
}

TEST(qt_user_driver, an_error_replaces_the_progress_with_an_alert)
{
    QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
    int cancels = 0;
    driver.showDownloadStarted(release(), [&] { ++cancels; });
    driver.showUpdateError("下载的更新未通过校验，已丢弃，当前版本保持不变。");
    settle();
    EXPECT_EQ(driver.progressDialog(), nullptr);
    EXPECT_EQ(cancels, 0) << "an error is no cancellation";
    ASSERT_NE(driver.alert(), nullptr);
    EXPECT_EQ(driver.alert()->informativeText(), QStringLiteral("下载的更新未通过校验，已丢弃，当前版本保持不变。"));

    driver.showUpToDate(NoUpdateReason::onLatestVersion);
    settle();
    ASSERT_NE(driver.alert(), nullptr);
    EXPECT_EQ(driver.alert()->text(), QStringLiteral("当前已是最新版本"));
    EXPECT_EQ(driver.alert()->informativeText(), QStringLiteral("理栏宝 1.0.0 是目前可用的最新版本。"));
}

}  // namespace
}  // namespace lilanbao::updates
