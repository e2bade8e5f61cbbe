// The updater's own windows, driven with the mouse: the three answers, closing the window, the
// download's cancel button and the alerts.
#include "updates_ui/qt_user_driver.h"

#include "platform/qt/alert_text_width.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

// The notes hold markup and a line break on purpose: a widget that read them as rich text would
// drop the tags, and the comparison with the same string in the dialog test would fail.
AppcastItem release()
{
    AppcastItem item;
    item.version = "101";
    item.shortVersion = "1.0.1";
    item.releaseNotes = "<b>不是标记</b>\n第二行";
    return item;
}

// Declared ahead because a test above the definition already calls it.
int expectPlainText(const QWidget* window, const QString& text, const char* name);

// Deferred deletions have to be sent by name: outside a running event loop, processEvents() leaves
// them in the queue, and a dialog closed with deleteLater() would still exist when a test asks
// whether it is gone.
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
        // Each case has to hold a value, since the loop dereferences it without a check.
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
        // A list instead of the last answer, so that a reply called twice, say by the button and
        // again by the closing window, fails the comparison.
        std::vector<UpdateAnswer> answers;
        driver.showUpdateFound(release(), std::nullopt, [&](UpdateAnswer answer) { answers.push_back(answer); });
        UpdateFoundDialog* dialog = driver.updateFoundDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->notes()->toPlainText(), QStringLiteral("<b>不是标记</b>\n第二行")) << "notes stay plain text";
        c.act(*dialog);
        // From here on `dialog` may point at a deleted window, so the check that it is gone asks
        // the driver again.
        settle();
        EXPECT_EQ(answers, std::vector<UpdateAnswer>{*c.answer}) << c.name;
        EXPECT_EQ(driver.updateFoundDialog(), nullptr) << c.name << ": the dialog is gone";
    }
}

TEST(qt_user_driver, the_new_version_dialog_says_why_that_version_was_not_installed_before)
{
    const QString why = QStringLiteral("上次安装未成功：新版本未能正常启动，已换回当前版本。");
    for (const bool before : {false, true}) {
        QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
        driver.showUpdateFound(release(), before ? std::optional<std::string>(why.toStdString()) : std::nullopt, [](UpdateAnswer) {});
        UpdateFoundDialog* dialog = driver.updateFoundDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (!before) {
            EXPECT_EQ(dialog->lastAttempt(), nullptr);
            // Searching for the opening words of the sentence finds it in whichever label it might
            // stand, not only in the one lastAttempt() returns.
            EXPECT_EQ(expectPlainText(dialog, QStringLiteral("上次安装"), "no earlier attempt"), 0);
            continue;
        }
        ASSERT_NE(dialog->lastAttempt(), nullptr);
        EXPECT_EQ(dialog->lastAttempt()->text(), why);
        EXPECT_TRUE(dialog->lastAttempt()->isVisible());
        // Has to be set explicitly, because a QLabel starts with Qt::AutoText, which guesses from
        // the content whether it is markup.
        EXPECT_EQ(dialog->lastAttempt()->textFormat(), Qt::PlainText);
        driver.dismiss();
        settle();
    }
}

// Closing the window counts as remindLater in the table of answers above; dismiss() takes the
// window away from the program's side and must leave the reply uncalled.
TEST(qt_user_driver, dismissing_is_no_answer)
{
    QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
    int answers = 0;
    driver.showUpdateFound(release(), std::nullopt, [&](UpdateAnswer) { ++answers; });
    driver.dismiss();
    settle();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(driver.updateFoundDialog(), nullptr);
}

// One driver runs four downloads in a row and `cancels` is never reset, so the expected 1, 2 and 3
// are running totals across them.
TEST(qt_user_driver, the_download_shows_progress_and_cancels_once)
{
    QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
    int cancels = 0;
    driver.showDownloadStarted(release(), [&] { ++cancels; });
    UpdateProgressDialog* dialog = driver.progressDialog();
    ASSERT_NE(dialog, nullptr);
    driver.showDownloadProgress(512 * 1024, 2 * 1024 * 1024);
    // 512 KiB of 2 MiB is a quarter, and the bar shows 250 for it, so it counts in thousandths
    // rather than in bytes.
    EXPECT_EQ(dialog->progressBar()->value(), 250);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    dialog->close();
    EXPECT_EQ(cancels, 1) << "closing after cancelling asks nothing more";

    driver.showDownloadStarted(release(), [&] { ++cancels; });
    // The dialog is fetched from the driver anew after each start, so the test does not depend on
    // whether the earlier window is reused or replaced.
    driver.progressDialog()->close();
    EXPECT_EQ(cancels, 2) << "closing the window cancels the download";

    driver.showDownloadStarted(release(), [&] { ++cancels; });
    driver.showVerifying();
    EXPECT_EQ(driver.progressDialog()->message()->text(), QStringLiteral("正在验证更新…"));
    ASSERT_TRUE(driver.progressDialog()->cancelButton()->isEnabled()) << "nothing is installed while verifying";
    QTest::mouseClick(driver.progressDialog()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 3);
    EXPECT_EQ(driver.progressDialog()->message()->text(), QStringLiteral("正在取消…"));

    // The fourth download goes straight to installing, the one stage in which the button is
    // disabled without having been clicked.
    driver.showDownloadStarted(release(), [&] { ++cancels; });
    driver.showInstalling();
    EXPECT_FALSE(driver.progressDialog()->cancelButton()->isEnabled()) << "installing cannot be called off";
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
    // The label widths below mean something only once the window has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(driver.alert()));
    // QMessageBox has no accessor for the label of its informative text, so it is found among the
    // children by its content.
    for (const QLabel* label : driver.alert()->findChildren<QLabel*>())
        if (label->text() == driver.alert()->informativeText()) {
            EXPECT_GE(label->width(), alertTextWidth) << "a paragraph, not a column of a few characters";
        }

    driver.showUpToDate(NoUpdateReason::onLatestVersion);
    settle();
    ASSERT_NE(driver.alert(), nullptr);
    EXPECT_EQ(driver.alert()->text(), QStringLiteral("当前已是最新版本"));
    // The version in this sentence is the one given to the driver's constructor.
    EXPECT_EQ(driver.alert()->informativeText(), QStringLiteral("理栏宝 1.0.0 是目前可用的最新版本。"));
}

// Text from the feed or an error must never be read as rich text: no markup, no image fetched.
const QString hostile = QStringLiteral("<img src=\"https://tracker.example/p.png\"><b>1.0.1</b>");

// Every label under `window` that shows `text` shows it as plain text; how many there are.
int expectPlainText(const QWidget* window, const QString& text, const char* name)
{
    // The count lets a caller tell "all labels are plain" from "no label shows the text": with no
    // match the format check never runs, and only a result of 0 gives that away.
    int shown = 0;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // A part of the label is enough, since a window may put the text inside a sentence of its
        // own.
        if (!label->text().contains(text))
            continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << name << ": " << label->text().toStdString();
    }
    return shown;
}

TEST(qt_user_driver, feed_and_error_texts_show_as_plain_text_in_every_window)
{
    AppcastItem item = release();
    // The markup travels as a version name in the first two cases and as the error message in the
    // third.
    item.shortVersion = hostile.toStdString();
    const struct {
        const char* name;
        // Opens one window and returns it as a plain QWidget, so that the loop can search the
        // labels of all three alike.
        std::function<QWidget*(QtUserDriver&)> show;
    } cases[] = {
        {"the new version",
         [&](QtUserDriver& d) -> QWidget* {
             d.showUpdateFound(item, std::nullopt, [](UpdateAnswer) {});
             return d.updateFoundDialog();
         }},
        {"the download",
         [&](QtUserDriver& d) -> QWidget* {
             d.showDownloadStarted(item, [] {});
             return d.progressDialog();
         }},
        {"an error",
         [&](QtUserDriver& d) -> QWidget* {
             d.showUpdateError(hostile.toStdString());
             return d.alert();
         }},
    };
    for (const auto& c : cases) {
        QtUserDriver driver(QStringLiteral("1.0.0"), QIcon());
        QWidget* window = c.show(driver);
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_GT(expectPlainText(window, hostile, c.name), 0) << c.name << ": the text is shown";
        driver.dismiss();
        settle();
    }
}

}  // namespace
}  // namespace lilanbao::updates
