// The settings window's item list.
#include "controller/app_controller.h"

#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// One status item per application, with labels chosen to test the second line of a row: Alpha's
// repeats its name, Bravo's, Charlie's and Delta's are expected to be left out, and Echo's "回声 2"
// is expected to show.
virtualmac::Scenario desk()
{
    // Name and label are separate parameters because the list treats them differently: the name
    // heads a row, the label may follow as its detail. The bundle identifier is "com." plus the
    // id, so "a" matches the settings' "com.a".
    auto labelled = [](const std::string& id, const std::string& name, const std::string& label) {
        auto app = application(id, "com." + id, {statusItem(id, label)});
        app.name = name;
        return app;
    };
    return scenarioWith({labelled("a", "Alpha", "Alpha"), labelled("b", "Bravo", "项目"), labelled("c", "Charlie", "已选择"),
                         labelled("d", "Delta", "42"), labelled("e", "Echo", "回声 2")});
}

// Collected are a, b and c; e is shown. Delta is left out on purpose, so it counts as never
// placed. "com.gone" has a position but no application on the desk, and "com.later" is added but
// has no icon, which gives the two kinds of row that stand for something absent.
const std::string deskSettings =
    testing::SettingsBuilder()
        .profile("P", "n", {{"com.a", "收纳"}, {"com.b", "收纳"}, {"com.c", "收纳"}, {"com.e", "显示"}, {"com.gone", "隐藏"}})
        .added("com.later", "Later")
        .json();

// Starts the controller on the desk and fills the list before a test's first line runs. No test
// picks the collected filter at the start: it is what the window shows after launch, so rows()
// begins as a, b, c with the default settings.
struct Bed : testing::ControllerBed {
    explicit Bed(const std::string& settings = deskSettings)
        : ControllerBed(desk(), settings.c_str())
    {
        launch();
        controller->features().itemList.updateFilter();
    }
    SettingsWindow& window() { return *controller->window(); }
    ItemTable& table() { return *window().table; }
    // Segments as the tests use them: 0 all, 1 shown, 2 collected, 3 hidden.
    void choose(int segment)
    {
        // The selection is set before the signal goes out, so that a slot reading the control
        // already finds the new segment.
        window().sectionFilter->setSelectedSegment(segment);
        emit window().sectionFilter->segmentChosen(segment);
    }
    // Bundle identifiers in list order, taken from what the controller holds and not from the
    // table's cells. A test about what is drawn has to read the cells through itemTexts instead.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> keys;
        for (const BarItemPtr& item : controller->features().itemList.rows())
            keys.push_back(item->bundleID);
        return keys;
    }
    // The texts of a row's "item" cell: name, then detail when shown.
    std::vector<std::string> itemTexts(int row)
    {
        // Read through the model's roles, so the window need not be visible and the row need not
        // be scrolled into view.
        const QModelIndex cell = table().rows().index(row, ItemListModel::itemColumn);
        std::vector<std::string> texts{cell.data(Qt::DisplayRole).toString().toStdString()};
        if (const QString detail = cell.data(ItemListModel::DetailRole).toString(); !detail.isEmpty())
            texts.push_back(detail.toStdString());
        return texts;
    }
    // A bundle that is not listed gives the number of rows, not -1. Tests compare with
    // rows().size() before using the result as an index, or use the count itself to show that a
    // row is gone.
    int rowOf(const std::string& bundle) const
    {
        const auto rows = this->rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), bundle) - rows.begin());
    }
    // Looked up anew at each call, so that a popup from before a redraw is not held on to. The row
    // must have a control in this column, since the result of cellControl is used without a check.
    QComboBox* positionPopup(int row) { return table().cellControl(row, ItemListModel::positionColumn)->findChild<QComboBox*>(); }
    // Chooses a position from a row's popup, as a click on one of its entries does.
    void choosePosition(int row, const QString& position)
    {
        // Changing the text in code does not make Qt send activated, which is kept for a person's
        // choice; it is therefore emitted by hand with the index just selected. The position must
        // be one of the popup's entries, else the old index is sent again.
        QComboBox* popup = positionPopup(row);
        popup->setCurrentText(position);
        emit popup->activated(popup->currentIndex());
    }
    // The click runs its slots before it returns, so the answer to the question it raises has to
    // be queued in the dialogs beforehand.
    void clickDelete(int row) { table().cellControl(row, ItemListModel::deleteColumn)->findChild<QToolButton*>()->click(); }
    std::string hint() { return window().listHint->text().toStdString(); }
};

// The order is changed by mouse, by arrow and by direct call, and the stored order is read back
// from disk. The steps build on each other: a, b, c becomes b, c, a by the drop, then c, b, a by
// the arrow, and that must survive the refused and failed calls at the end.
TEST(item_list, collected_items_are_reordered_by_arrows_and_drops)
{
    Bed bed;
    // Delta has no position, Echo is shown and com.gone is hidden, which leaves three of the six
    // bundles in this view.
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.a", "com.b", "com.c"}));
    EXPECT_FALSE(bed.table().isColumnHidden(ItemListModel::orderColumn));
    EXPECT_EQ(bed.hint(), "3 项 · 拖动或使用箭头排序");
    // Index 0 is the up arrow and 1 the down arrow. The buttons are fetched by row at each use
    // because the rows change places during the test.
    const auto arrows = [&](int row) { return bed.table().cellControl(row, ItemListModel::orderColumn)->findChildren<QToolButton*>(); };
    EXPECT_FALSE(arrows(0)[0]->isEnabled()) << "the first row cannot move up";
    EXPECT_FALSE(arrows(2)[1]->isEnabled()) << "the last row cannot move down";

    // Dragged with the mouse: pressed on the first row, dropped on the lower quarter of the last.
    bed.controller->showWindow();
    // Item views take mouse events through their viewport, and visualRect gives viewport
    // coordinates, so both have to be used together.
    QWidget* viewport = bed.table().viewport();
    const auto cell = [&](int row) { return bed.table().visualRect(bed.table().model()->index(row, ItemListModel::numberColumn)); };
    // An empty rectangle would mean the last row is out of view or not laid out, and the drop
    // below would land somewhere else.
    ASSERT_FALSE(cell(2).isEmpty());
    // Just above the bottom edge of the last row, so the drop counts as after it. On the upper
    // part it would count as before it, and Alpha would end second.
    const QPoint dropAt(cell(2).center().x(), cell(2).bottom() - 1);
    QTest::mousePress(viewport, Qt::LeftButton, {}, cell(0).center());
    QTest::mouseMove(viewport, cell(1).center());
    // The pointer passes over the middle row first and reaches the drop point before the button is
    // let go, as in a real drag.
    QTest::mouseMove(viewport, dropAt);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, dropAt);
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.b", "com.c", "com.a"}));
    EXPECT_EQ(bed.table().currentRow(), 2) << "the moved row stays selected";
    // Charlie stands at row 1 after the drop; one step up puts it at row 0 and Bravo at row 1.
    arrows(1)[0]->click();  // c up
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.b", "com.a"}));

    // Saved, and the drawer follows.
    Store reread(bed.platform.files);
    // A second store on the same files sees what was written, not what the controller keeps in
    // memory.
    EXPECT_EQ(reread.value().profiles[0].collectedOrder, (std::vector<std::string>{"com.c|c|0", "com.b|b|0", "com.a|a|0"}));
    // With three rows the valid targets are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(bed.controller->features().itemList.reorderList(0, 3)) << "outside the list";

    // Both indices are valid here, so the refusal can come from nothing but the failing rename.
    // The order in memory must go back as well, or list and disk would disagree.
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::rename);
    EXPECT_FALSE(bed.controller->features().itemList.reorderList(0, 1));
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.b", "com.a"}));
    EXPECT_EQ(bed.controller->message().toStdString(), "排序保存失败，请检查磁盘权限");
}

// A drag spans several events, and the list can be redrawn between them. The drop must therefore
// go by the item that was grabbed and not by the row number noted at the press.
TEST(item_list, a_drop_moves_the_row_that_was_grabbed_even_when_the_list_changed_meanwhile)
{
    Bed bed;
    bed.controller->showWindow();
    QWidget* viewport = bed.table().viewport();
    const auto cell = [&](int row) { return bed.table().visualRect(bed.table().model()->index(row, ItemListModel::numberColumn)); };
    // Presses and moves 20 pixels with the button held, so that a drag is under way when the test
    // changes the list. The button stays down until dropOnLowerQuarterOf releases it.
    const auto grab = [&](int row) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, cell(row).center());
        QTest::mouseMove(viewport, cell(row).center() + QPoint(0, 20));
    };
    // The cell is measured at the time of the drop, after the list has changed.
    const auto dropOnLowerQuarterOf = [&](int row) {
        const QPoint at(cell(row).center().x(), cell(row).bottom() - 1);
        QTest::mouseMove(viewport, at);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    };
    ASSERT_EQ(bed.rows(), (std::vector<std::string>{"com.a", "com.b", "com.c"}));

    // Alpha is grabbed; before the drop the list is redrawn in another order (as a scan or a
    // change made elsewhere does). Alpha is what lands at the end, not whatever now stands first.
    grab(0);
    // Moves Charlie from row 2 to row 0 while Alpha is held, which pushes Alpha down to row 1.
    ASSERT_TRUE(bed.controller->features().itemList.reorderList(2, 0));
    ASSERT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.a", "com.b"}));
    dropOnLowerQuarterOf(2);
    // Going by the row number 0 would have moved Charlie and given a, b, c. Going by the item
    // moves Alpha from row 1 to the end and gives c, b, a.
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.b", "com.a"}));
    Store reread(bed.platform.files);
    EXPECT_EQ(reread.value().profiles[0].collectedOrder, (std::vector<std::string>{"com.c|c|0", "com.b|b|0", "com.a|a|0"}));

    // A grabbed row that left the list meanwhile drops nothing.
    grab(0);
    // Charlie, at row 0, is the one being held. Set to 显示 it no longer belongs in the collected
    // view, so the drag has lost its row.
    bed.choosePosition(bed.rowOf("com.c"), QStringLiteral("显示"));
    ASSERT_EQ(bed.rows(), (std::vector<std::string>{"com.b", "com.a"}));
    // Two rows are left, so row 1 is the last one and the drop itself is a valid one.
    dropOnLowerQuarterOf(1);
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.b", "com.a"}));
}

// A searched list shows part of the order, so positions in it say nothing certain about the whole;
// reordering is off until the search is cleared.
TEST(item_list, searching_hides_reordering_and_escape_clears_it)
{
    Bed bed;
    bed.window().search->setText(QStringLiteral("COM.B"));
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.b"}) << "the bundle identifier is searched, ignoring case";
    EXPECT_TRUE(bed.table().isColumnHidden(ItemListModel::orderColumn));
    EXPECT_EQ(bed.hint(), "1 项匹配 · 清除搜索后可排序");
    // Row 0 exists, so this is refused because of the search and not because of the index.
    EXPECT_FALSE(bed.controller->features().itemList.reorderList(0, 0));

    // This text is part of Bravo's key "com.b|b|0" but of none of the names, labels or bundle
    // identifiers.
    bed.window().search->setText(QStringLiteral("|b|0"));
    EXPECT_TRUE(bed.rows().empty()) << "keys are not searched";
    EXPECT_EQ(bed.window().emptyTitle->text().toStdString(), "没有匹配的应用");
    EXPECT_EQ(bed.window().emptyDetail->text().toStdString(), "试试其他关键词，或切换到全部图标。");
    EXPECT_FALSE(bed.window().emptyState->isHidden());

    // Sent straight to the field, so it arrives whether or not the window is shown or has the
    // keyboard.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bed.window().search, &escape);
    EXPECT_TRUE(bed.window().search->text().isEmpty());
    EXPECT_FALSE(bed.table().isColumnHidden(ItemListModel::orderColumn));
    EXPECT_EQ(bed.rows().size(), 3u);
}

// Typed into the search field key by key: Chinese names by their pinyin as people read them (番茄
// fānqié, 音乐 yīnyuè, 银行 yínháng), still by ICU's one reading of each character (茄 jiā, 行 xíng),
// or by its initials; Latin names by their word initials, mixed queries, and a renamed icon by its
// new name only.
TEST(item_list, the_search_finds_names_by_pinyin_and_initials)
{
    auto named = [](const std::string& id, const std::string& name, const std::string& label) {
        auto app = application(id, "com." + id, {statusItem(id, label)});
        app.name = name;
        return app;
    };
    // The four bundles are in the settings before their applications exist; the scenario applied
    // next replaces the desk with them.
    Bed bed(
        testing::SettingsBuilder().profile("P", "n", {{"com.t", "显示"}, {"com.n", "显示"}, {"com.w", "显示"}, {"com.y", "显示"}}).json());
    bed.session().applyScenario(scenarioWith({named("t", "番茄钟", "25:00"), named("n", "NetPulse", "NetPulse"),
                                              named("w", "网易云音乐", "网易云音乐"), named("y", "银行助手", "余额")}));
    bed.controller->refresh();
    // The new applications reach the list by a scan, which runs on virtual time; the clock has to
    // be moved before the rows can be counted.
    bed.dispatch().advance(3);
    // All four are set to 显示, so the collected view the window starts with would stay empty.
    bed.choose(SettingsWindow::allTab);
    ASSERT_EQ(bed.rows().size(), 4u);

    struct Case {
        QString typed;
        std::vector<std::string> found;
    };
    // Two worked cases: "wyyyy" takes the initials of 网易云音乐 (wang yi yun yin yue), and "ye" those
    // of the label 余额 (yu e), not of the name 银行助手. The empty results are near misses: "yinheng"
    // uses a reading of 行 that is not accepted, and "wyx" and "nq" go wrong at the last letter.
    const std::vector<Case> cases = {
        {"wyy", {"com.w"}},
        {"WangYi", {"com.w"}},
        {"wang yi yun", {"com.w"}},
        {"网y", {"com.w"}},
        {"fanqie", {"com.t"}},
        {"fqz", {"com.t"}},
        {"FanQieZhong", {"com.t"}},
        {"番茄z", {"com.t"}},
        {"fjz", {"com.t"}},
        {"fanjiazhong", {"com.t"}},
        {"np", {"com.n"}},
        {"netp", {"com.n"}},
        {"yinyue", {"com.w"}},
        {"wyyyy", {"com.w"}},
        {"网易yy", {"com.w"}},
        {"yinhang", {"com.y"}},
        {"yhzs", {"com.y"}},
        {"yinxing", {"com.y"}},
        {"yinheng", {}},
        {"ye", {"com.y"}},
        {"25:", {"com.t"}},
        {"com.n", {"com.n"}},
        {"wyx", {}},
        {"nq", {}},
    };
    for (const Case& c : cases) {
        // Without this, the text would be appended to the previous case's.
        bed.window().search->clear();
        for (const QChar ch : c.typed) {
            // QTest::keyClick takes a plain character and can send ASCII only, so other characters
            // need an event of their own.
            if (ch.unicode() < 0x80) {
                QTest::keyClick(bed.window().search, ch.toLatin1());
            } else {  // what an input method commits: a key event carrying the text
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(bed.window().search, &press);
            }
        }
        // If a key were lost, the search would run on a different text; a case that expects no
        // rows could then pass for the wrong reason.
        ASSERT_EQ(bed.window().search->text(), c.typed);
        EXPECT_EQ(bed.rows(), c.found) << c.typed.toStdString();
    }

    // A renamed icon is found by its new name, not its old one.
    auto scenario = bed.session().scenario();
    // The label changes and the application's name stays NetPulse, which is why "Pulse" still
    // finds it further down.
    for (auto& app : scenario.applications)
        if (app.id == "n")
            app.items[0].label = "流量监控";
    bed.session().applyScenario(scenario);
    // Typed before the scan has seen the new label: the list has to apply the standing search to
    // the new rows by itself. The letters are the first three initials of 流量监控 (liu liang jian).
    bed.window().search->setText(QStringLiteral("llj"));
    bed.controller->refresh();
    bed.dispatch().advance(3);
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.n"});
    bed.window().search->setText(QStringLiteral("Pulse"));
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.n"}) << "the application's name still matches";
    bed.window().search->setText(QStringLiteral("nq"));
    EXPECT_TRUE(bed.rows().empty());
}

// Goes through the all, shown and hidden views, and checks which labels earn a second line.
TEST(item_list, every_position_view_and_the_rows_it_shows)
{
    Bed bed;
    bed.choose(0);
    const auto all = bed.rows();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "com.later") << "an added application without an icon comes last";
    // The pending application sorts last, so its row is the count less one, whatever the number of
    // rows above it.
    const int pending = static_cast<int>(all.size()) - 1;
    EXPECT_EQ(bed.itemTexts(pending), (std::vector<std::string>{"Later", "预设置"}));
    EXPECT_TRUE(bed.table().isColumnHidden(ItemListModel::orderColumn));
    EXPECT_EQ(bed.hint(), std::to_string(all.size()) + " 项 · 在顶部菜单栏按住 ⌘ Command 拖动图标");

    // The second line only when it tells more than the name.
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.a")), std::vector<std::string>{"Alpha"});
    // Bravo, Charlie and Delta have labels that differ from their names (项目, 已选择, 42) and still
    // get no second line, so differing alone is not enough.
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.b")), std::vector<std::string>{"Bravo"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.c")), std::vector<std::string>{"Charlie"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.d")), std::vector<std::string>{"Delta"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.e")), (std::vector<std::string>{"Echo", "回声 2"}));

    bed.choose(1);
    const auto shown = bed.rows();
    // An application that was added but has no icon is not taken for a shown one, though it is
    // listed under all.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "com.later"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "com.e"), 1);
    bed.choose(3);
    // No such application is on the desk; the stored position alone keeps a placeholder row here.
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.gone"});
    EXPECT_EQ(bed.hint(), "1 项");
}

// Covers four outcomes of the same popup: saved without a scan, saved with one, refused by the
// disk, and refused for want of accessibility trust.
TEST(item_list, choosing_a_position_saves_it_and_rescans_only_when_needed)
{
    Bed bed;
    bed.choose(3);
    ASSERT_EQ(bed.rows(), std::vector<std::string>{"com.gone"});
    // The generation serves as a count of scans started, so "no rescan" can be checked as a number
    // that stays the same.
    const auto scans = bed.controller->features().menuBarScans.generation();

    // A placeholder set to hidden again: saved, no rescan.
    bed.choosePosition(0, QStringLiteral("隐藏"));
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    bed.choosePosition(0, QStringLiteral("收纳"));
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans + 1) << "a placeholder leaving hidden is looked for again";
    EXPECT_EQ(Store(bed.platform.files).value().profiles[0].sections.at("com.gone"), "收纳");
    EXPECT_TRUE(bed.controller->store().value().additions) << "the application is marked as known";

    // From the popup of a row, with a failed save: nothing changes.
    bed.dispatch().runUntilIdle();
    bed.choose(2);
    const int row = bed.rowOf("com.a");
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    // Fixes the starting point, so that the same text after the failure means the popup went back
    // and not that it was never filled.
    ASSERT_EQ(bed.positionPopup(row)->currentText(), QStringLiteral("收纳"));
    bed.choosePosition(row, QStringLiteral("显示"));
    EXPECT_EQ(bed.controller->store().value().profiles[0].sections.at("com.a"), "收纳");
    EXPECT_EQ(bed.controller->message().toStdString(), "配置保存失败，请检查磁盘权限");
    // choosePosition has already put 显示 into the popup, so the failed save must make the table
    // draw the row again from the store.
    EXPECT_EQ(bed.positionPopup(row)->currentText(), QStringLiteral("收纳")) << "the table shows the stored position again";

    // Without accessibility trust a change is not stored.
    bed.platform.faulty.heal();
    // The disk was healed first, so from here on a write would succeed and the missing trust is
    // what keeps the position unchanged.
    bed.session().setTrusted(false);
    bed.choosePosition(bed.rowOf("com.a"), QStringLiteral("显示"));
    EXPECT_EQ(bed.controller->store().value().profiles[0].sections.at("com.a"), "收纳");
}

TEST(item_list, deleting_asks_first_and_keeps_the_row_on_cancel)
{
    Bed bed;
    auto& dialogs = bed.platform.dialogs;
    // Used up in order: the first question is answered with button 0, which cancels, the second
    // with button 1, which deletes.
    dialogs.alertAnswers = {{0, ""}, {1, ""}};
    const int row = bed.rowOf("com.b");
    bed.clickDelete(row);
    ASSERT_EQ(dialogs.alertsShown.size(), 1u);
    EXPECT_EQ(dialogs.alertsShown[0].messageText, "删除“Bravo”？");
    EXPECT_EQ(bed.rowOf("com.b"), row);

    bed.clickDelete(row);
    // Two rows remain, a and c, and rowOf gives the row count for a bundle it does not find: 2
    // means not listed.
    EXPECT_EQ(bed.rowOf("com.b"), 2) << "gone from the list";
    // The deletion is recorded as an exclusion in the profile, which is what keeps the application
    // out of later lists.
    EXPECT_TRUE(bed.controller->store().value().profiles[0].excludedBundles->contains("com.b"));
    EXPECT_EQ(bed.controller->message().toStdString(), "已删除“Bravo” · 可通过添加应用重新加入");
}

// The selection follows its row while the filter stays; a new filter or search starts with
// nothing selected and the first row in view.
TEST(item_list, the_selection_stays_with_its_row_until_the_filter_changes)
{
    Bed bed;
    bed.controller->showWindow();
    QWidget* viewport = bed.table().viewport();
    const auto itemCell = [&](int row) { return bed.table().visualRect(bed.table().rows().index(row, ItemListModel::itemColumn)); };

    // Under all, Alpha keeps a row after its position changes; under collected it would drop out
    // and the test would be about something else.
    bed.choose(SettingsWindow::allTab);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, itemCell(bed.rowOf("com.c")).center());
    ASSERT_EQ(bed.table().currentRow(), bed.rowOf("com.c"));
    bed.choosePosition(bed.rowOf("com.a"), QStringLiteral("显示"));  // the rows change, the filter does not
    EXPECT_EQ(bed.table().currentRow(), bed.rowOf("com.c"));

    // Scrolled to the end first, so that a value of 0 after the search is the search's doing.
    bed.table().verticalScrollBar()->setValue(bed.table().verticalScrollBar()->maximum());
    // Every bundle identifier starts with "com", so no row drops out. The selection is lost
    // because the filter changed, not because its row went away.
    bed.window().search->setText(QStringLiteral("com"));
    EXPECT_EQ(bed.table().currentRow(), -1) << "a new search selects nothing";
    EXPECT_EQ(bed.table().verticalScrollBar()->value(), 0) << "and shows the first row";
    // Selects a row again; after the search nothing was selected, and the next check would hold
    // without the filter doing anything.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, itemCell(0).center());
    bed.choose(SettingsWindow::collectedTab);
    EXPECT_EQ(bed.table().currentRow(), -1) << "so does another position filter";
}

TEST(item_list, a_double_clicked_row_opens_its_icon)
{
    Bed bed;
    bed.controller->showWindow();
    QWidget* viewport = bed.table().viewport();
    // Measured before the clicks, so that both events land on the same point.
    const QRect alpha = bed.table().visualRect(bed.table().rows().index(bed.rowOf("com.a"), ItemListModel::itemColumn));
    // A double click reaches a widget as a click followed by a double-click event.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, alpha.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, alpha.center());
    // Opening a collected icon takes time to get going, so virtual time is moved on before the
    // state is read.
    bed.dispatch().advance(0.5);
    ASSERT_TRUE(bed.controller->features().temporaryReveals.state().temporary()) << "a collected icon is revealed to be opened";
    EXPECT_EQ(bed.controller->features().temporaryReveals.state().temporary()->bundleID, "com.a");
}

// The item column takes the room the others leave, and a person can narrow it only to 190.
TEST(item_list, the_item_column_fills_the_table_and_keeps_its_minimum)
{
    Bed bed;
    bed.controller->showWindow();
    ItemTable& table = bed.table();
    // Hidden columns are left out of the sum, since they take no room in the viewport.
    int columns = 0;
    for (int column = 0; column < ItemListModel::columns; ++column)
        columns += table.isColumnHidden(column) ? 0 : table.columnWidth(column);
    EXPECT_EQ(columns, table.viewport()->width());
    // The same call a person's drag of the header edge comes down to: 120 is below the minimum and
    // ends at 190, while 420 is taken as it is.
    table.horizontalHeader()->resizeSection(ItemListModel::itemColumn, 120);
    EXPECT_EQ(table.columnWidth(ItemListModel::itemColumn), 190);
    table.horizontalHeader()->resizeSection(ItemListModel::itemColumn, 420);
    EXPECT_EQ(table.columnWidth(ItemListModel::itemColumn), 420);
}

TEST(item_list, the_empty_state_stands_twelve_below_the_lists_centre)
{
    Bed bed;
    bed.controller->showWindow();
    bed.window().search->setText(QStringLiteral("nothing matches this"));
    ASSERT_TRUE(bed.window().emptyState->isVisible());
    QApplication::processEvents();  // the layout places what was just shown
    // Both centres are mapped to the window, as points in two different widgets cannot be compared
    // directly.
    const QPoint list = bed.table().mapTo(&bed.window(), bed.table().rect().center());
    const QWidget* emptyState = bed.window().emptyState;
    // The centre of what stands inside the widget, which need not be the centre of the widget
    // itself.
    const QPoint empty = emptyState->mapTo(&bed.window(), emptyState->childrenRect().center());
    // One pixel of tolerance, because centres of whole-pixel rectangles are rounded.
    EXPECT_NEAR(empty.y() - list.y(), 12, 1);
}

TEST(item_list, pending_new_icons_show_in_the_header_and_the_tool_tip)
{
    // Eight entries for the JSON object of pending icons, com.n0 to com.n7, with a comma before
    // all but the first.
    std::string pending;
    for (int i = 0; i < 8; ++i)
        pending += std::string(pending.empty() ? "" : ",") + "\"com.n" + std::to_string(i) + "\":{\"bundleID\":\"com.n" + std::to_string(i)
            + "\",\"name\":\"N\"}";
    // The desk's five applications are listed as known, so they do not count as new and the number
    // comes from the eight pending entries alone.
    Bed bed(
        R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{}}],"additions":{"catalog":{"seeded":true,"knownBundles":["com.a","com.b","com.c","com.d","com.e"],)"
        R"("pending":{)"
        + pending + R"(}},"newIconPolicy":"show","onboardingComplete":true,"scenes":{"enabled":false,"manuallyPaused":false}}})");
    EXPECT_FALSE(bed.window().arrivalsButton->isHidden());
    EXPECT_EQ(bed.window().arrivalsButton->text().toStdString(), "待整理 8");
    EXPECT_EQ(bed.platform.statusBar.item()->toolTip(), "理栏宝：8 项新图标待整理");
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// An application folder with an information file and, when named, an executable.
std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& info, const std::string& executable)
{
    // The info text goes between the dict tags as it is, so it has to be well-formed property list
    // XML.
    testing::writeFile(folder / "Contents" / "Info.plist",
                       R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + info + "</dict></plist>");
    // With an empty name no file is written, even if the info names an executable. That is how an
    // application with a missing executable is made.
    if (!executable.empty())
        testing::writeFile(folder / "Contents" / "MacOS" / executable, "#!/bin/sh\n");
    return folder;
}

// The value is not escaped, so it must not contain characters that mean something in XML.
std::string entry(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><string>" + value + "</string>";
}

TEST(item_list, only_configurable_applications_can_be_added)
{
    Bed bed;
    const std::filesystem::path home = bed.platform.files.homeFolder();
    const std::string executable = entry("CFBundleExecutable", "run");
    // Each entry has one thing wrong and is otherwise complete as far as it can be, so a refusal
    // points to that one rule. Two examples: Hollow.app names an executable that does not exist,
    // and Thing.bundle has everything but the right kind of folder.
    const std::vector<std::pair<const char*, std::filesystem::path>> refused = {
        {"not an application", makeBundle(home / "Tools" / "Thing.bundle", entry("CFBundleIdentifier", "com.thing") + executable, "run")},
        {"no information file", home / "Tools" / "Empty.app"},
        {"no identifier", makeBundle(home / "Tools" / "Anon.app", executable, "run")},
        {"a system application", makeBundle(home / "Tools" / "Sys.app", entry("CFBundleIdentifier", "com.apple.sys") + executable, "run")},
        {"no executable", makeBundle(home / "Tools" / "Hollow.app", entry("CFBundleIdentifier", "com.hollow") + executable, "")},
        {"background only",
         makeBundle(home / "Tools" / "Ghost.app",
                    entry("CFBundleIdentifier", "com.ghost") + executable + "<key>LSBackgroundOnly</key><true/>", "run")},
    };
    // The list above holds just a path for this one; the folder is made here, empty, so that what
    // is refused is the absent information file and not an absent folder.
    std::filesystem::create_directories(home / "Tools" / "Empty.app");
    for (const auto& [name, path] : refused) {
        // Puts the usual line back before the next attempt. Otherwise the refusal left by the
        // previous case would satisfy the check even if this one said nothing.
        bed.controller->features().collectionSwitches.updateVisibilityMessage();
        bed.controller->features().addedApplications.addApplication(path);
        EXPECT_EQ(bed.controller->message().toStdString(), "请选择可配置的第三方应用") << name;
    }
    EXPECT_EQ(bed.controller->store().value().addedApplications->size(), 1u) << "only the one added before";
}

// Starts with the application excluded from the profile, so adding it has to do three things:
// record it, lift the exclusion and bring its row into view.
TEST(item_list, an_added_application_is_listed_before_it_shows_an_icon)
{
    Bed bed(testing::SettingsBuilder().profile("P", "n").excluded({"com.new"}).json());
    const std::filesystem::path home = bed.platform.files.homeFolder();
    // The space in the folder name is there for the URL check below, where it must appear as %20.
    const auto app = makeBundle(
        home / "Applications" / "新 工具.app",
        entry("CFBundleIdentifier", "com.new") + entry("CFBundleExecutable", "run") + entry("CFBundleDisplayName", "新工具"), "run");
    // Queued before the click, since the panel is answered while the click is still being handled.
    bed.platform.dialogs.openPanelAnswers = {app};
    bed.controller->window()->addButton->click();
    ASSERT_EQ(bed.platform.dialogs.openPanelsShown.size(), 1u);
    EXPECT_EQ(bed.platform.dialogs.openPanelsShown[0].directory, home / "Applications");
    EXPECT_EQ(bed.platform.dialogs.openPanelsShown[0].places, (std::vector<std::filesystem::path>{home / "Applications", home}));

    const Settings& settings = bed.controller->store().value();
    ASSERT_TRUE(settings.addedApplications && settings.addedApplications->contains("com.new"));
    const AddedApplication& added = settings.addedApplications->at("com.new");
    EXPECT_EQ(added.name, "新工具");
    EXPECT_TRUE(added.url->starts_with("file:///")) << *added.url;
    EXPECT_NE(added.url->find("%20"), std::string::npos) << "written as a URL";
    // The whole optional is gone, not just the entry: lifting the last exclusion leaves no empty
    // set behind.
    EXPECT_FALSE(settings.profiles[0].excludedBundles) << "restored in the profile";
    EXPECT_EQ(Store(bed.platform.files).value().addedApplications->count("com.new"), 1u) << "saved";

    // No filter was chosen in this test. Adding moved the window to all, because an application
    // without an icon would not be listed under shown.
    EXPECT_EQ(bed.window().sectionFilter->selectedSegment(), 0);
    const int row = bed.rowOf("com.new");
    ASSERT_LT(row, static_cast<int>(bed.rows().size()));
    EXPECT_EQ(bed.table().currentRow(), row);
    EXPECT_EQ(bed.itemTexts(row), (std::vector<std::string>{"新工具", "预设置"}));

    // A failed save leaves everything as it was.
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    const auto other = makeBundle(home / "Applications" / "Other.app",
                                  entry("CFBundleIdentifier", "com.other") + entry("CFBundleExecutable", "run"), "run");
    // Called directly, without the panel, so the failing write is the one thing that differs from
    // the success above.
    bed.controller->features().addedApplications.addApplication(other);
    EXPECT_FALSE(bed.controller->store().value().addedApplications->contains("com.other"));
    EXPECT_EQ(bed.controller->message().toStdString(), "无法保存添加的应用");
}

}  // namespace
}  // namespace lilanbao

namespace lilanbao {
namespace {

// Deleting an application whose icon is in the menu bar takes its row away, as deleting any
// other does; it stays out of the list while it runs, and the line says how to bring it back.
TEST(item_list, deleting_a_running_application_shown_in_the_menu_bar_removes_its_row)
{
    struct Case {
        const char* name;
        int segment;
        std::string bundle;
        std::string owner;
    };
    // Echo has a stored position and Delta has none, so the deletion must work both for a placed
    // application and for one listed just because its icon is there.
    for (const Case& c : std::vector<Case>{{"set to 显示, all", SettingsWindow::allTab, "com.e", "Echo"},
                                           {"set to 显示, shown", SettingsWindow::shownTab, "com.e", "Echo"},
                                           {"never placed, shown", SettingsWindow::shownTab, "com.d", "Delta"}}) {
        SCOPED_TRACE(c.name);
        Bed bed;
        bed.choose(c.segment);
        // What the table shows, not what the controller holds.
        const auto shownOwners = [&] {
            // Takes the first text of each row, the name. A table that was not redrawn after the
            // deletion would still show the old row here.
            std::vector<std::string> owners;
            for (int row = 0; row < bed.table().rows().rowCount(); ++row)
                owners.push_back(bed.itemTexts(row).front());
            return owners;
        };
        const auto before = shownOwners();
        // Taken from the controller's list but used below to erase from the table's names, which
        // relies on both having the same order.
        const int row = bed.rowOf(c.bundle);
        ASSERT_LT(row, static_cast<int>(bed.rows().size()));
        bed.platform.dialogs.alertAnswers = {{1, ""}};
        bed.clickDelete(row);
        const std::string said = "已删除“" + c.owner + "” · 可通过添加应用重新加入";
        EXPECT_EQ(bed.controller->message().toStdString(), said);
        // Time for the deletion's own follow-up work to finish, then a refresh and the same wait
        // again. The application is still on the desk, so a scan that ignored the exclusion would
        // bring its row back here.
        bed.dispatch().advance(1.0 + NativeVisibility::verificationDelay);
        bed.controller->refresh();
        bed.dispatch().advance(1.0 + NativeVisibility::verificationDelay);
        auto expected = before;
        // Just this one row is taken out of the earlier list, so the check also covers the order
        // of the others.
        expected.erase(expected.begin() + row);
        EXPECT_EQ(shownOwners(), expected) << "its row is gone and stays gone";
        // The refresh and the waits must not replace the line, which tells the person how to get
        // the application back.
        EXPECT_EQ(bed.window().message->text().toStdString(), said) << "and the line still says so";
    }
}

}  // namespace
}  // namespace lilanbao
