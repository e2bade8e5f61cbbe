// The Qt dialogs as a person sees them: Chinese throughout, prompts laid out top to bottom, and
// file panels that show their message and suggest the right type.
#include "platform/qt/alert_text_width.h"
#include "platform/qt/file_panel_model.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_translations.h"
#include "support/qt_wait.h"
#include "support/temporary_folder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

// Gives the first visible top-level widget of the type, or null. Qt promises no order for that
// list, so a test should have just one such dialog showing when it asks. A QFileDialog is also a
// QDialog and would match a search for one.
template <typename Dialog> Dialog* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Collects label texts first, then button texts. isVisibleTo asks whether a widget would show
// whenever the dialog does, so parts hidden on purpose are left out even if the dialog is not yet
// on screen.
std::vector<std::string> visibleTexts(QWidget* dialog)
{
    std::vector<std::string> texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisibleTo(dialog))
            texts.push_back(label->text().toStdString());
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog))
            texts.push_back(button->text().toStdString());
    return texts;
}

// The translations go into the application once for the whole suite, while each test gets its own
// folder and dialogs. The folder is declared first and so is destroyed last, after the dialogs
// that may be looking at it.
class QtDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance())); }
    testing::TemporaryFolder folder;
    QtDialogs dialogs;
};

TEST_F(QtDialogsTest, a_save_panel_is_chinese_starts_where_asked_and_suggests_json)
{
    SavePanelRequest request;
    request.nameFieldValue = "理栏宝配置.json";
    request.allowedExtensions = {"json"};
    request.directory = folder.path();
    // The outer optional says whether the panel has answered, the inner one whether a location was
    // chosen. Cancelling therefore gives a set outer value holding an empty inner one, which a
    // single optional could not tell from no answer yet.
    std::optional<std::optional<std::filesystem::path>> answer;
    dialogs.beginSavePanel(request, [&](std::optional<std::filesystem::path> location) { answer = location; });
    QFileDialog* panel = shownDialog<QFileDialog>();
    ASSERT_NE(panel, nullptr);

    // The allowed extension "json" shapes both the filter, with its name in capitals, and the
    // suffix that the panel adds to a name typed without one.
    EXPECT_EQ(panel->nameFilters(), QStringList{QStringLiteral("JSON 文件 (*.json)")});
    EXPECT_EQ(panel->defaultSuffix(), QStringLiteral("json"));
    EXPECT_EQ(std::filesystem::path(panel->directory().absolutePath().toStdString()), folder.path());
    // A case-sensitive search for parts of words, so "Open" is also found inside a longer label.
    for (const std::string& text : visibleTexts(panel))
        for (const char* english : {"Look in", "File name", "Files of type", "Save", "Cancel", "Open", "Detail View", "List View"})
            EXPECT_EQ(text.find(english), std::string::npos) << text;
    const auto texts = visibleTexts(panel);
    // The loop above would pass on a panel without any text, so one expected Chinese label is
    // looked for as well.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "取消"), texts.end());

    // The answer is checked with no event processing between, so the callback has to run before
    // reject returns.
    panel->reject();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
}

TEST_F(QtDialogsTest, an_open_panel_shows_its_message_inside_the_panel)
{
    OpenPanelRequest request;
    request.title = "启用收纳并保留系统图标";
    request.message = "请选择已定位的菜单栏配置文件。";
    request.directory = folder.path();
    QString shownMessage;
    // runOpenPanel does not return until the panel closes, so the checking is queued beforehand
    // and runs inside the panel's own event loop. Without the reject there, the test would hang.
    QTimer::singleShot(0, [&] {
        if (QFileDialog* panel = shownDialog<QFileDialog>()) {
            // The label is found by its object name, so renaming it in the dialog code breaks this
            // test. A hidden label does not count, and shownMessage then stays empty.
            if (const auto* label = panel->findChild<QLabel*>(QStringLiteral("panelMessage")); label && label->isVisible())
                shownMessage = label->text();
            panel->reject();
        }
    });
    EXPECT_FALSE(dialogs.runOpenPanel(request));
    EXPECT_EQ(shownMessage, QStringLiteral("请选择已定位的菜单栏配置文件。"));
}

// The system asks the program to end while dialogs are open: every one closes with the answer
// its Escape gives, the newest first, whether it runs its own event loop or answers later.
TEST_F(QtDialogsTest, cancel_all_answers_every_open_dialog_as_escape_would)
{
    // The button with the Escape character is at index 0, so that is the number a cancelled
    // confirmation must report.
    Alert confirmation;
    confirmation.messageText = "删除配置“工作”？";
    confirmation.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    Alert notice;
    notice.messageText = "未能保存更改";  // one button: its only answer
    // All the callbacks append to one list, which makes their order testable as well as their
    // answers.
    std::vector<std::string> answered;
    dialogs.beginAlert(confirmation, [&](AlertResponse response) { answered.push_back("sheet " + std::to_string(response.buttonIndex)); });
    dialogs.beginSavePanel({}, [&](std::optional<std::filesystem::path> location) { answered.push_back(location ? "saved" : "no file"); });
    std::optional<AlertResponse> modal;
    // runAlert blocks, so the cancel is queued first and fires once the modal alert is running. By
    // then three dialogs are open: sheet, save panel and modal alert, in that order.
    QTimer::singleShot(0, [&] { dialogs.cancelAll(); });
    modal = dialogs.runAlert(confirmation);
    EXPECT_EQ(modal->buttonIndex, 0u) << "the modal alert answers 取消";
    // The modal alert reports through its return value, so only the other two are listed, the
    // later save panel before the earlier sheet.
    EXPECT_EQ(answered, (std::vector<std::string>{"no file", "sheet 0"}));

    dialogs.beginAlert(notice, [&](AlertResponse response) { answered.push_back("notice " + std::to_string(response.buttonIndex)); });
    dialogs.cancelAll();
    EXPECT_EQ(answered.back(), "notice 0");
    // Closed dialogs may still be waiting for their deferred deletion. Carrying it out now makes
    // the next cancelAll start with those objects gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialogs.cancelAll();  // nothing left: nothing answers twice
    // Two answers from the first round and one from the notice.
    EXPECT_EQ(answered.size(), 3u);
}

TEST(file_panel_model, formats_sizes_kinds_and_dates_as_a_chinese_mac_does)
{
    struct Size {
        qint64 bytes;
        const char* shown;
    };
    // Units step by 1000 and kilobytes are rounded to whole numbers: 1500 bytes is 1.5 and shows
    // as 2 KB. 999,499 still rounds to 999 KB, but 999,500 would round to 1000 KB and so moves up
    // to 1.0 MB. Larger units keep one decimal below ten, as in 1.2 MB, and none for 12 MB.
    for (const Size& c : std::vector<Size>{{0, "零字节"},
                                           {999, "999 字节"},
                                           {1500, "2 KB"},
                                           {999'499, "999 KB"},
                                           {999'500, "1.0 MB"},
                                           {1'234'567, "1.2 MB"},
                                           {12'345'678, "12 MB"},
                                           {3'456'000'000, "3.5 GB"}})
        EXPECT_EQ(FilePanelModel::sizeText(c.bytes).toStdString(), c.shown) << c.bytes;

    testing::TemporaryFolder folder;
    testing::writeFile(folder.path() / "配置.json", "{}");
    testing::writeFile(folder.path() / "说明", "");
    std::filesystem::create_directories(folder.path() / "资料");
    std::filesystem::create_directories(folder.path() / "日历.app");
    struct Kind {
        const char* name;
        const char* shown;
    };
    // The last entry is a folder on disk, like the one before it, so being a folder cannot settle
    // the kind by itself: the "app" ending has to count too. A file without an ending gets the
    // general word for a document.
    for (const Kind& c : std::vector<Kind>{{"配置.json", "JSON 文件"}, {"说明", "文稿"}, {"资料", "文件夹"}, {"日历.app", "应用程序"}})
        EXPECT_EQ(FilePanelModel::kindText(QFileInfo(QString::fromStdString((folder.path() / c.name).string()))).toStdString(), c.shown);

    // The present moment is passed in, so the expected words do not depend on the day the test
    // runs.
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 5));
    struct Date {
        QDateTime modified;
        const char* shown;
    };
    // Today and yesterday go by the calendar, not by hours passed: 23:59 on the 14th is only some
    // eighteen hours before 18:05 on the 15th, yet reads as yesterday. Month and day are written
    // without a leading zero, the hour with one, and an invalid date gives two dashes.
    for (const Date& c : std::vector<Date>{{QDateTime(QDate(2026, 12, 15), QTime(9, 3)), "今天 09:03"},
                                           {QDateTime(QDate(2026, 12, 14), QTime(23, 59)), "昨天 23:59"},
                                           {QDateTime(QDate(2026, 3, 5), QTime(9, 30)), "2026年3月5日 09:30"},
                                           {QDateTime(), "--"}})
        EXPECT_EQ(FilePanelModel::modifiedText(c.modified, now).toStdString(), c.shown);
}

// Every column of the panel's list reads as Chinese: no "Folder", "KiB" or English month.
TEST_F(QtDialogsTest, a_file_panel_lists_files_in_chinese_formats)
{
    testing::writeFile(folder.path() / "配置.json", std::string(1500, ' '));
    std::filesystem::create_directories(folder.path() / "资料");
    OpenPanelRequest request;
    request.directory = folder.path();
    request.canChooseFiles = true;
    std::optional<std::filesystem::path> chosen;
    dialogs.beginOpenPanel(request, [&](std::optional<std::filesystem::path> location) { chosen = location; });
    auto* panel = shownDialog<QFileDialog>();
    ASSERT_NE(panel, nullptr);
    // "treeView" is the object name Qt's own file dialog gives its detailed list, so this depends
    // on the panel being Qt's widget and not the system's.
    auto* list = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* model = list->model();
    // The model fills in from the folder while events are processed, so the rows are not there at
    // once. Reading earlier would give invalid indexes.
    ASSERT_TRUE(testing::processEventsUntil([&] { return model->rowCount(list->rootIndex()) == 2; }));

    // Keyed by file name, so the checks do not rely on the order in which the panel sorts folders
    // and files.
    std::map<std::string, std::vector<std::string>> rows;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex first = model->index(row, 0, list->rootIndex());
        auto& shown = rows[first.data().toString().toStdString()];
        // Column 0 is the key, so columns 1 to 3 land at positions 0 to 2 of the list: size, kind
        // and date.
        for (int column = 1; column < 4; ++column)
            shown.push_back(model->index(row, column, list->rootIndex()).data().toString().toStdString());
    }
    // Both names are asserted first, because operator[] on a map would add an empty list for a
    // missing name and indexing it would run out of bounds.
    ASSERT_EQ(rows.count("资料"), 1u);
    ASSERT_EQ(rows.count("配置.json"), 1u);
    EXPECT_EQ(rows["资料"][0], "--");
    EXPECT_EQ(rows["资料"][1], "文件夹");
    EXPECT_EQ(rows["配置.json"][0], "2 KB");
    EXPECT_EQ(rows["配置.json"][1], "JSON 文件");
    // rfind with position 0 can match only at the start, so this tests for a prefix. The clock
    // time after it varies from run to run.
    EXPECT_EQ(rows["配置.json"][2].rfind("今天 ", 0), 0u) << rows["配置.json"][2];
    std::vector<std::string> headers;
    for (int column = 0; column < 4; ++column)
        headers.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
    EXPECT_EQ(headers, (std::vector<std::string>{"名称", "大小", "种类", "修改日期"}));
    panel->reject();
}

// Lines of wrapped text a label shows at its current width.
int linesOf(const QLabel& label)
{
    return label.height() / label.fontMetrics().lineSpacing();
}

// A short message over a longer detail: the detail reads as a paragraph, not as a column of a
// few characters with the last ones orphaned on a line of their own.
TEST_F(QtDialogsTest, an_alert_keeps_a_readable_text_column)
{
    struct Case {
        const char* message;
        const char* detail;
        int maxDetailLines;
    };
    // The last entry has the shortest possible message and no detail. Its width is still checked
    // below, so a tiny text must not shrink the column.
    const std::vector<Case> cases{
        {"未能安装更新", "未能安装更新：下载的更新未通过校验，已丢弃，当前版本保持不变。请稍后再试。", 3},
        {"删除“日历”？", "它会从列表中移除，菜单栏开关恢复为显示。", 2},
        {"好", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Alert alert;
        alert.messageText = c.message;
        alert.informativeText = c.detail;
        dialogs.beginAlert(alert, [](AlertResponse) {});
        auto* box = shownDialog<QDialog>();
        ASSERT_NE(box, nullptr);
        // Sizes are read below, and they are settled only after the window has been laid out and
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        // Labels that are empty or hidden take no part in the text column, so their width says
        // nothing and they are skipped.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisibleTo(box))
                continue;
            SCOPED_TRACE(label->text().toStdString());
            // The minimum holds for message and detail alike; the limit on lines applies only to
            // the label whose text is the detail.
            EXPECT_GE(label->width(), alertTextWidth);
            if (label->text() == QString::fromUtf8(c.detail)) {
                EXPECT_LE(linesOf(*label), c.maxDetailLines);
            }
        }
        // Closing hides the box, so shownDialog cannot pick it up in the next pass, and the
        // deferred deletion is then carried out at once.
        box->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A prompt: message, detail, then a field across the width, then the buttons, the default one
// at the right; Return answers with the typed text, Escape with the cancel button.
TEST_F(QtDialogsTest, a_prompt_is_laid_out_top_to_bottom_and_answers_with_its_text)
{
    Alert alert;
    alert.messageText = "新建配置";
    alert.informativeText = "输入新配置的名称。";
    alert.textField = AlertTextField{"配置名称", "配置 2"};
    alert.buttons = {{"创建", "\r", false}, {"取消", "\x1b", false}};

    // One alert, asked twice: index 0 is expected for Return and 1 for Escape, matching the order
    // of the buttons above.
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "Return" : "Escape");
        std::optional<AlertResponse> response;
        dialogs.beginAlert(alert, [&](AlertResponse answer) { response = answer; });
        QDialog* prompt = shownDialog<QDialog>();
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
        auto* field = prompt->findChild<QLineEdit*>();
        EXPECT_EQ(prompt->windowTitle().toStdString(), "新建配置") << "the title says what it asks";
        EXPECT_EQ(field->accessibleName().toStdString(), "配置名称");
        auto* detail = prompt->findChild<QLabel*>(QStringLiteral("alertDetail"));
        ASSERT_TRUE(field && detail);
        const auto buttons = prompt->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        // Field, detail and buttons may have different parents, so their positions are mapped to
        // the prompt before they are compared.
        const QRect fieldArea(field->mapTo(prompt, QPoint()), field->size());
        EXPECT_GT(fieldArea.top(), detail->mapTo(prompt, QPoint()).y()) << "the field stands below the text";
        for (const QPushButton* button : buttons)
            EXPECT_GT(button->mapTo(prompt, QPoint()).y(), fieldArea.bottom()) << "and above the buttons";
        EXPECT_GE(field->width(), 300) << "wide enough for a name";
        // The order in which findChildren returns the buttons is not taken for their meaning; they
        // are told apart by title.
        const QPushButton* create = buttons[0]->text() == QStringLiteral("创建") ? buttons[0] : buttons[1];
        const QPushButton* cancel = create == buttons[0] ? buttons[1] : buttons[0];
        EXPECT_GT(create->x(), cancel->x()) << "the default button at the right";

        field->setFocus();
        // Selecting everything first makes the insertion replace the text already in the field
        // instead of adding to it.
        field->selectAll();
        field->insert(QStringLiteral("工作"));
        // The key goes to the field, where the focus is while someone types, so both keys have to
        // work from there and not only from a button.
        QTest::keyClick(field, confirm ? Qt::Key_Return : Qt::Key_Escape);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->buttonIndex, confirm ? 0u : 1u);
        // The typed text comes back with the cancel button as well, so a caller must look at
        // buttonIndex before using the text.
        EXPECT_EQ(response->text, "工作");
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// A name from outside (an application's own name, a profile from an imported file) inside an
// alert's text is shown as the characters it is: a name that looks like a link is not one.
TEST_F(QtDialogsTest, outside_text_in_an_alert_or_prompt_is_plain_text_never_a_link)
{
    // The markup is complete and well formed, so a label left on Qt's automatic text format would
    // take it for rich text and show a link.
    const std::string hostile = R"(删除“<a href="https://example.invalid/">点这里</a>”？)";
    // The name is put into the message, the detail and, for the prompt, both at once, since each
    // text has its own label.
    const struct {
        const char* name;
        Alert alert;
    } cases[] = {
        {"message", {AlertStyle::warning, hostile, "", {}, std::nullopt}},
        {"detail", {AlertStyle::warning, "删除？", hostile, {}, std::nullopt}},
        {"prompt", {AlertStyle::informational, hostile, hostile, {}, AlertTextField{"名称", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<AlertResponse> answer;
        dialogs.beginAlert(c.alert, [&](AlertResponse response) { answer = response; });
        QDialog* shown = shownDialog<QDialog>();
        ASSERT_NE(shown, nullptr);
        // Counts the labels that carry the markup. Without it the test would pass if the name were
        // dropped altogether.
        int showing = 0;
        for (const QLabel* label : shown->findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("<a href")))
                continue;
            ++showing;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            EXPECT_FALSE(label->openExternalLinks() && label->textFormat() != Qt::PlainText);
        }
        EXPECT_GT(showing, 0) << "the name is shown, as text";
        dialogs.cancelAll();
        // The callback writes to a variable of this loop pass, so the answer is awaited before the
        // pass ends.
        ASSERT_TRUE(testing::processEventsUntil([&] { return answer.has_value(); }));
    }
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// The panel that adds an application: a bundle is one item to choose, as on a Mac — a
// double-click or Return on it chooses it, while a plain folder still opens; its labels speak
// of applications, and its side offers the places asked for, not the computer and its root.
TEST_F(QtDialogsTest, an_application_panel_chooses_a_bundle_as_one_item)
{
    const auto applications = folder.path() / "Applications";
    // On disk a bundle is a folder with contents, just like "工具" beside it, so only its ending can
    // make the panel treat it differently.
    std::filesystem::create_directories(applications / "日历.app" / "Contents");
    std::filesystem::create_directories(applications / "工具");
    OpenPanelRequest request;
    request.title = "添加应用";
    request.prompt = "添加";
    request.directory = applications;
    // Folders may be chosen and files may not; together with the extension "app" this describes a
    // panel for bundles.
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowedExtensions = {"app"};
    // The side list is compared as a whole further down, so both the order and the absence of
    // other places matter.
    request.places = {applications, folder.path()};

    struct Case {
        const char* name;
        const char* row;
        std::function<void(QAbstractItemView&, const QModelIndex&)> act;
        bool chosen;
    };
    // Item views take mouse events on their viewport, and visualRect uses the viewport's
    // coordinates, so the click goes there and not to the view.
    const auto doubleClick = [](QAbstractItemView& view, const QModelIndex& index) {
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
    };
    // Return acts on the current item, so the row is made current before the key is sent.
    const auto returnKey = [](QAbstractItemView& view, const QModelIndex& index) {
        view.setFocus();
        view.setCurrentIndex(index);
        QTest::keyClick(&view, Qt::Key_Return);
    };
    for (const Case& c : std::vector<Case>{{"double-click on a bundle", "日历.app", doubleClick, true},
                                           {"Return on a bundle", "日历.app", returnKey, true},
                                           {"Return on a folder", "工具", returnKey, false}}) {
        SCOPED_TRACE(c.name);
        // As with the save panel, an unset outer value means the panel is still open, which is
        // what the folder case expects.
        std::optional<std::optional<std::filesystem::path>> answer;
        dialogs.beginOpenPanel(request, [&](std::optional<std::filesystem::path> chosen) { answer = chosen; });
        QFileDialog* panel = shownDialog<QFileDialog>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));

        for (const std::string& text : visibleTexts(panel))
            EXPECT_EQ(text.find("目录"), std::string::npos) << text;
        const auto texts = visibleTexts(panel);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "应用程序："), texts.end()) << "the name field is labelled as what it takes";
        EXPECT_EQ(panel->sidebarUrls(),
                  (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(applications.string())),
                               QUrl::fromLocalFile(QString::fromStdString(folder.path().string()))}));

        // The panel has an icon list and a detailed list, and either may be the one showing. The
        // visible one is used, because clicks and keys need an item on screen.
        QAbstractItemView* view = nullptr;
        for (const char* name : {"listView", "treeView"})
            if (auto* candidate = panel->findChild<QAbstractItemView*>(QLatin1String(name)); candidate && candidate->isVisible())
                view = candidate;
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // Both folders have to be listed before a row can be looked up by name; the lookup leaves
        // the index invalid if nothing matches, and the assertion after it stops there.
        ASSERT_TRUE(testing::processEventsUntil([&] { return model->rowCount(view->rootIndex()) == 2; }));
        QModelIndex row;
        for (int i = 0; i < 2; ++i)
            if (model->index(i, 0, view->rootIndex()).data().toString() == QString::fromUtf8(c.row))
                row = model->index(i, 0, view->rootIndex());
        ASSERT_TRUE(row.isValid());
        c.act(*view, row);
        QApplication::processEvents();
        if (c.chosen) {
            ASSERT_TRUE(answer) << "the panel closed";
            ASSERT_TRUE(*answer);
            EXPECT_EQ(**answer, applications / "日历.app");
        } else {
            // Return on a plain folder gives no answer: the panel stays and its directory becomes
            // that folder. It is then rejected, so that the next pass finds only its own panel.
            EXPECT_FALSE(answer) << "still open";
            EXPECT_EQ(std::filesystem::path(panel->directory().absolutePath().toStdString()), applications / c.row) << "the folder opened";
            panel->reject();
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// An alert shown as a sheet answers with the button the person clicked: "删除" deletes, rather
// than the box closing as if "取消" had been chosen.
TEST_F(QtDialogsTest, a_sheet_alert_answers_with_the_clicked_button)
{
    // Two shapes of alert: one with Escape on the first button, one with it on the last. "删除" and
    // "稍后" have no key in the request, so the click is what must lead to their index.
    Alert confirmation;
    confirmation.style = AlertStyle::warning;
    confirmation.messageText = "删除“日历”？";
    confirmation.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    Alert choice;
    choice.messageText = "要切换配置吗？";
    choice.buttons = {{"切换", "\r", false}, {"稍后", "", false}, {"取消", "\x1b", false}};
    for (const Alert& alert : {confirmation, choice}) {
        // A new alert for every button, five in all. The expected answer is the position in the
        // request, wherever the layout places the button on screen.
        for (std::size_t index = 0; index < alert.buttons.size(); ++index) {
            SCOPED_TRACE(alert.messageText + " → " + alert.buttons[index].title);
            std::optional<AlertResponse> response;
            dialogs.beginAlert(alert, [&](AlertResponse answer) { response = answer; });
            QDialog* box = shownDialog<QDialog>();
            ASSERT_NE(box, nullptr);
            QAbstractButton* button = nullptr;
            // Buttons are matched by title, so the titles within one alert have to differ.
            for (QAbstractButton* candidate : box->findChildren<QAbstractButton*>())
                if (candidate->text() == QString::fromStdString(alert.buttons[index].title))
                    button = candidate;
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            // The answer may come only after the click has returned, so it is awaited while events
            // are processed.
            ASSERT_TRUE(testing::processEventsUntil([&] { return response.has_value(); }));
            EXPECT_EQ(response->buttonIndex, index);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

}  // namespace
}  // namespace lilanbao
