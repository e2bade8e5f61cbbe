// The program as a screen reader meets it: through Qt's accessibility interfaces, which Qt hands
// to VoiceOver and to AT-SPI alike.
#include "controller/app_controller.h"

#include "settings_window/announcer.h"

#include "platform/qt/qt_dialogs.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/controller_bed.h"
#include "support/popup_choice.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

std::string configuration()
{
    Settings settings = settings_document::read(testing::SettingsBuilder()
                                                    .profile("P", "日常", {{"com.a", "收纳"}, {"com.b", "收纳"}, {"com.c", "显示"}})
                                                    .profile("Q", "工作")
                                                    .seen({"com.a", "com.b", "com.c"})
                                                    .json())
                            .value();
    settings.profiles[0].organization = CollectionOrganization{{{"g1", "工具"}}, {{"com.a", "g1"}}};
    settings.additions->catalog.pending["com.new"] = NewIconRecord{"com.new", "新来的", std::nullopt};
    return settings_document::write(settings);
}

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                                      application("c", "com.c", {statusItem("c")})}),
                        configuration().c_str())
    {
        launch();
        controller->showWindow();
        dispatch().runUntilIdle();
    }
};

// Does what a screen reader does to `widget`: its toggle action when it has one, else press.
void actOn(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr) << widget->metaObject()->className();
    const QStringList names = actions->actionNames();
    const QString action = names.contains(QAccessibleActionInterface::toggleAction()) ? QAccessibleActionInterface::toggleAction()
                                                                                      : QAccessibleActionInterface::pressAction();
    ASSERT_TRUE(names.contains(action)) << names.join(QStringLiteral(",")).toStdString();
    actions->doAction(action);
    QApplication::processEvents();
}

// An accessibility action does what a click does: a filter segment filters the list, a group
// tab selects its group (one tab ticked), 全选 selects every row and says so.
TEST(accessibility, actions_do_what_a_click_does)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    QAbstractButton* shown = nullptr;
    for (QAbstractButton* segment : window.sectionFilter->findChildren<QAbstractButton*>())
        if (segment->text() == QStringLiteral("菜单栏显示"))
            shown = segment;
    ASSERT_NE(shown, nullptr);
    actOn(shown);
    EXPECT_EQ(window.sectionFilter->selectedSegment(), SettingsWindow::shownTab);
    ASSERT_EQ(bed.controller->features().itemList.rows().size(), 1u) << "the list shows the shown application only";
    EXPECT_EQ(bed.controller->features().itemList.rows()[0]->bundleID, "com.c");

    bed.controller->features().organizationSheets.editGroupsClicked();
    auto* editor = qobject_cast<GroupEditorSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(editor, nullptr);
    std::vector<GroupEditorButton*> tabs;
    for (GroupEditorButton* button : editor->findChildren<GroupEditorButton*>())
        if (button->style() == GroupEditorButton::Style::tab)
            tabs.push_back(button);
    ASSERT_EQ(tabs.size(), 2u);
    GroupEditorButton* ungrouped = tabs[0]->accessibleName() == QStringLiteral("未分组") ? tabs[0] : tabs[1];
    GroupEditorButton* tools = ungrouped == tabs[0] ? tabs[1] : tabs[0];
    ASSERT_TRUE(tools->isChecked());
    actOn(ungrouped);
    EXPECT_TRUE(ungrouped->isChecked());
    EXPECT_FALSE(tools->isChecked()) << "one tab ticked";
    actOn(ungrouped);
    EXPECT_TRUE(ungrouped->isChecked()) << "the selected tab stays selected";
    editor->cancel();

    bed.controller->features().organizationSheets.batchOrganizationClicked();
    auto* batch = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(batch, nullptr);
    actOn(batch->selectAllBox());
    EXPECT_EQ(batch->selected().size(), batch->rows().size());
    EXPECT_TRUE(batch->summary()->text().startsWith(QStringLiteral("已选择 %1 项").arg(batch->rows().size())))
        << batch->summary()->text().toStdString();
    actOn(batch->rowBox(0));
    EXPECT_EQ(batch->selected().size(), batch->rows().size() - 1) << "a row's box by its toggle action";
}

// The filter segments and the group editor's tabs are page tabs in a page tab list, the chosen one
// the selected one, not check boxes each on or off. (That choosing one is heard on both tabs is
// read over AT-SPI by the accessibility check: without a bridge Qt tells no change.)
TEST(accessibility, segments_and_group_tabs_are_page_tabs_in_a_page_tab_list)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(window.sectionFilter);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->role(), QAccessible::PageTabList);
    const QList<QAbstractButton*> segments = window.sectionFilter->findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 4);
    for (QAbstractButton* segment : segments) {
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(segment);
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << segment->text().toStdString();
        EXPECT_EQ(tab->state().selected, segment->isChecked()) << segment->text().toStdString();
        EXPECT_FALSE(tab->state().checkable) << "not read as a check box";
    }

    QAbstractButton* before = segments[window.sectionFilter->selectedSegment()];
    QAbstractButton* chosen = segments[(window.sectionFilter->selectedSegment() + 1) % 4];
    actOn(chosen);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(chosen)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(before)->state().selected);

    bed.controller->features().organizationSheets.editGroupsClicked();
    auto* editor = qobject_cast<GroupEditorSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(editor, nullptr);
    for (GroupEditorButton* button : editor->findChildren<GroupEditorButton*>())
        if (button->style() == GroupEditorButton::Style::tab) {
            QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(button);
            EXPECT_EQ(tab->role(), QAccessible::PageTab) << button->accessibleName().toStdString();
            EXPECT_EQ(tab->state().selected, button->isChecked());
            EXPECT_EQ(tab->parent() ? tab->parent()->role() : QAccessible::NoRole, QAccessible::PageTabList);
        }
    editor->cancel();
}

// Choosing a position is said, with where the row went, through a notification a screen reader
// speaks as it appears; the focus stays where it was.
TEST(accessibility, a_chosen_position_is_said_with_where_the_row_went)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    window.sectionFilter->setSelectedSegment(SettingsWindow::allTab);
    emit window.sectionFilter->segmentChosen(SettingsWindow::allTab);
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(window.announcer);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->role(), QAccessible::Notification);

    const auto rowOf = [&](const char* owner) {
        for (int r = 0; r < window.table->rowCount(); ++r)
            if (window.table->rows().rows()[static_cast<std::size_t>(r)].owner == QString::fromUtf8(owner))
                return r;
        return -1;
    };
    struct Case {
        const char* owner;
        const char* position;
    };
    for (const Case c : {Case{"c", "收纳"}, Case{"c", "隐藏"}}) {
        SCOPED_TRACE(c.position);
        const int row = rowOf(c.owner);
        ASSERT_GE(row, 0);
        auto* popup = window.table->cellControl(row, ItemListModel::positionColumn)->findChild<QComboBox*>();
        ASSERT_TRUE(testing::chooseWithKeys(popup, QString::fromUtf8(c.position)));
        bed.dispatch().runUntilIdle();
        const QString expected = QStringLiteral("已将“%1”设为%2，现为第 %3 项")
                                     .arg(QString::fromUtf8(c.owner), QString::fromUtf8(c.position))
                                     .arg(rowOf(c.owner) + 1);
        EXPECT_EQ(window.announcer->text(), expected);
        EXPECT_TRUE(window.announcer->isVisible()) << "shown, so it is spoken";
        EXPECT_EQ(notification->text(QAccessible::Name), expected);
    }

    window.sectionFilter->setSelectedSegment(SettingsWindow::hiddenTab);
    emit window.sectionFilter->segmentChosen(SettingsWindow::hiddenTab);
    auto* popup = window.table->cellControl(rowOf("c"), ItemListModel::positionColumn)->findChild<QComboBox*>();
    ASSERT_TRUE(testing::chooseWithKeys(popup, QStringLiteral("显示")));
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(window.announcer->text(), QStringLiteral("已将“c”设为显示，已移出当前列表"));
}

// A row's controls show only while the row is in view; a control scrolled out would tell a screen
// reader it is showing, at a place outside the window.
TEST(accessibility, controls_of_rows_out_of_view_are_not_showing)
{
    std::vector<virtualmac::ScenarioApplication> apps;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "app" + std::to_string(i);
        apps.push_back(application(name, "com." + name, {statusItem(name)}));
    }
    testing::ControllerBed bed(scenarioWith(apps), nullptr);
    bed.launch();
    bed.controller->showWindow();
    bed.dispatch().runUntilIdle();
    SettingsWindow& window = *bed.controller->window();
    window.sectionFilter->setSelectedSegment(SettingsWindow::allTab);
    emit window.sectionFilter->segmentChosen(SettingsWindow::allTab);
    QApplication::processEvents();
    ItemTable& table = *window.table;
    ASSERT_EQ(table.rowCount(), 40);

    const auto shownRows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < table.rowCount(); ++row) {
            QWidget* popup = table.cellControl(row, ItemListModel::positionColumn);
            const bool inView =
                table.visualRect(table.rows().index(row, ItemListModel::positionColumn)).intersects(table.viewport()->rect());
            EXPECT_EQ(popup->isVisible(), inView) << "row " << row;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(popup)->state().invisible, !inView) << "row " << row;
            if (inView)
                rows.push_back(row);
        }
        return rows;
    };
    const std::vector<int> atTop = shownRows();
    ASSERT_FALSE(atTop.empty());
    EXPECT_EQ(atTop.front(), 0);
    EXPECT_LT(atTop.back(), 39) << "the list is longer than its view";

    table.scrollToBottom();
    QApplication::processEvents();
    const std::vector<int> atBottom = shownRows();
    ASSERT_FALSE(atBottom.empty());
    EXPECT_EQ(atBottom.back(), 39);
    EXPECT_GT(atBottom.front(), 0);
}

// Applying a sheet is said on the status line and to a screen reader: what the sheet saved.
TEST(accessibility, applying_a_sheet_is_said)
{
    struct Case {
        const char* name;
        std::function<void(AppController&)> open;
        std::function<void(QDialog&)> edit;
        const char* said;
    };
    const auto collect = [](const char* bundle) {
        return [bundle](QDialog& dialog) {
            auto& sheet = dynamic_cast<BatchOrganizationSheet&>(dialog);
            for (int row = 0; row < static_cast<int>(sheet.rows().size()); ++row)
                if (sheet.rows()[static_cast<std::size_t>(row)].bundleID == bundle)
                    QTest::mouseClick(sheet.rowBox(row), Qt::LeftButton);
            QTest::mouseClick(sheet.setButton(), Qt::LeftButton);  // 收纳 is the preset choice
        };
    };
    const std::vector<Case> cases{
        {"batch, one moved", [](AppController& c) { c.features().organizationSheets.batchOrganizationClicked(); }, collect("com.c"),
         "已更新 1 个应用的位置"},
        {"new icons reviewed", [](AppController& c) { c.features().organizationSheets.reviewArrivalsClicked(); }, [](QDialog&) {},
         "已处理 1 个新图标"},
        {"group editor", [](AppController& c) { c.features().organizationSheets.editGroupsClicked(); }, [](QDialog&) {}, "已保存收纳分组"},
        {"new icon rules", [](AppController& c) { c.features().organizationSheets.newIconRulesClicked(); }, [](QDialog&) {},
         "已保存新图标规则"},
        {"scenes", [](AppController& c) { c.features().organizationSheets.sceneSettingsClicked(); }, [](QDialog&) {}, "已保存场景设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed;
        SettingsWindow& window = *bed.controller->window();
        c.open(*bed.controller);
        QDialog* sheet = bed.controller->features().organizationSheets.organizationSheet();
        ASSERT_NE(sheet, nullptr);
        c.edit(*sheet);
        QTest::keyClick(sheet, Qt::Key_Return);
        bed.dispatch().runUntilIdle();
        ASSERT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr) << "the sheet saved and closed";
        EXPECT_EQ(window.announcer->text(), QString::fromUtf8(c.said));
        EXPECT_EQ(bed.controller->message(), QString::fromUtf8(c.said));
    }
}

// What a screen reader reads as the name of `widget`: its accessible name, or for a popup, whose
// name on AT-SPI is its current item, the text of the label that names it.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible)
        return {};
    if (qobject_cast<QComboBox*>(widget)) {
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
            if (label && !label->text(QAccessible::Name).isEmpty())
                return label->text(QAccessible::Name);
        return {};
    }
    return accessible->text(QAccessible::Name);
}

// Every object reachable from `root` through the accessibility tree, and every child that does
// not know its parent (a screen reader walks up as well as down: a control whose parent does not
// list it is lost to it).
void collectTree(QAccessibleInterface* root, std::set<QObject*>& reached, std::vector<std::string>& strays, int depth = 0)
{
    if (!root || depth > 40)
        return;
    reached.insert(root->object());
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (!child)
            continue;
        QAccessibleInterface* parent = child->parent();
        if (!parent || parent->indexOfChild(child) != i)
            strays.push_back("parent does not list: " + child->text(QAccessible::Name).toStdString());
        collectTree(child, reached, strays, depth + 1);
    }
}

// The interactive controls of `window` missing from its accessibility tree or without a name.
std::vector<std::string> unreachableOrUnnamed(QWidget* window)
{
    std::set<QObject*> reached;
    std::vector<std::string> faults;
    collectTree(QAccessible::queryAccessibleInterface(window), reached, faults);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool interactive =
            qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget);
        if (!interactive || !widget->isVisibleTo(window))
            continue;
        const std::string what = std::string(widget->metaObject()->className()) + " “" + spokenName(widget).toStdString() + "”";
        if (!reached.contains(widget))
            faults.push_back("not in the tree: " + what);
        if (spokenName(widget).trimmed().isEmpty())
            faults.push_back("no name: " + std::string(widget->metaObject()->className()));
    }
    return faults;
}

// Every sheet, the drawer and the About window: each button, check box and popup is in the tree
// and has a name; popups are named for what they choose, not for their current item.
// A screen reader's press on a button that opens a menu returns at once; the menu opens after
// it. A press that waited for the menu to close held the screen reader until its call timed out.
TEST(accessibility, a_press_on_a_menu_button_returns_before_the_menu_opens)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    for (QAbstractButton* button : std::vector<QAbstractButton*>{window.profileActionsButton, window.organizeButton}) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        bool closedDuringPress = false;
        QTimer::singleShot(200, [&] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                closedDuringPress = true;
                menu->close();
            }
        });
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(closedDuringPress) << "the press waited for the menu";
        // The menu runs its own loop: a timer closes it from inside, noting its first entry.
        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = menu->actions().value(0) ? menu->actions().value(0)->text() : QStringLiteral("?");
                menu->close();
            }
        });
        closer.start(20);
        testing::processEventsUntil([&] { return !shown.isEmpty(); });
        closer.stop();
        EXPECT_FALSE(shown.isEmpty()) << "the menu opened after the press";
        QTest::qWait(250);  // the first guard timer has run
    }
}

TEST(accessibility, every_control_of_every_sheet_and_window_is_in_the_tree_with_its_name)
{
    const std::vector<std::pair<const char*, std::function<void(AppController&)>>> sheets{
        {"group editor", [](AppController& c) { c.features().organizationSheets.editGroupsClicked(); }},
        {"batch", [](AppController& c) { c.features().organizationSheets.batchOrganizationClicked(); }},
        {"scene", [](AppController& c) { c.features().organizationSheets.sceneSettingsClicked(); }},
        {"rules", [](AppController& c) { c.features().organizationSheets.newIconRulesClicked(); }},
        {"review", [](AppController& c) { c.features().organizationSheets.reviewArrivalsClicked(); }},
        {"menu bar spacing", [](AppController& c) { c.features().menuBarSpacing.openSheet(); }},
    };
    for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        Bed bed;
        open(*bed.controller);
        QWidget* sheet = bed.controller->features().organizationSheets.organizationSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(unreachableOrUnnamed(sheet), std::vector<std::string>{});
    }

    Bed bed;
    bed.controller->features().drawer.showPanel();
    bed.controller->features().programUpdates.showAboutUpdates();
    for (QWidget* window :
         {static_cast<QWidget*>(bed.controller->features().drawer.panel()), bed.controller->features().programUpdates.aboutWindow()}) {
        SCOPED_TRACE(window->metaObject()->className());
        EXPECT_EQ(unreachableOrUnnamed(window), std::vector<std::string>{});
    }
    // A name prompt, an alert and the open panel, as the program shows them.
    QtDialogs dialogs;
    Alert prompt;
    prompt.messageText = "新建配置";
    prompt.buttons = {{"创建", "\r", false}, {"取消", "\x1b", false}};
    prompt.textField = AlertTextField{"配置名称", ""};
    Alert question;
    question.messageText = "删除配置“工作”？";
    question.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    OpenPanelRequest open;
    open.title = "导入配置";
    open.allowedExtensions = {"json"};
    const std::vector<std::pair<const char*, std::function<void()>>> shown{
        {"prompt", [&] { dialogs.beginAlert(prompt, [](AlertResponse) {}); }},
        {"alert", [&] { dialogs.beginAlert(question, [](AlertResponse) {}); }},
        {"open panel", [&] { dialogs.beginOpenPanel(open, [](std::optional<std::filesystem::path>) {}); }},
    };
    for (const auto& [name, show] : shown) {
        SCOPED_TRACE(name);
        show();
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(testing::processEventsUntil([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }, 2000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(unreachableOrUnnamed(dialog), std::vector<std::string>{});
        dialogs.cancelAll();
        QApplication::processEvents();
    }

    bed.controller->features().organizationSheets.batchOrganizationClicked();
    auto* batch = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(spokenName(batch->choice()).toStdString(), "批量设置位置");
    EXPECT_EQ(spokenName(batch->rowPopup(0)).toStdString(), "批量整理 " + batch->rows()[0].name + "的位置");
    EXPECT_EQ(spokenName(bed.controller->window()->profilePopup).toStdString(), "当前配置");
}

// The first interface under `root` (itself included) with `role` and `name` (any name if null).
QAccessibleInterface* findInTree(QAccessibleInterface* root, QAccessible::Role role, const QString& name = {}, int depth = 0)
{
    if (!root || depth > 40)
        return nullptr;
    if (root->role() == role && (name.isNull() || root->text(QAccessible::Name) == name))
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findInTree(root->child(i), role, name, depth + 1))
            return found;
    return nullptr;
}

// The settings list in each filter: every row's popup, arrows and delete button are in the tree
// under their row, named for the application, found by a hit test at their place, and their
// actions do what a click does.
TEST(accessibility, every_row_of_the_settings_list_is_in_the_tree_and_worked_through_it)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    const QList<QAbstractButton*> segments = window.sectionFilter->findChildren<QAbstractButton*>();
    ASSERT_FALSE(segments.empty());
    for (QAbstractButton* segment : segments) {
        SCOPED_TRACE(segment->text().toStdString());
        actOn(segment);
        EXPECT_EQ(unreachableOrUnnamed(&window), std::vector<std::string>{});
    }
    // Rows are reordered among the collected ones.
    for (QAbstractButton* segment : segments)
        if (segment->text() == QStringLiteral("已收纳"))
            actOn(segment);
    ASSERT_EQ(bed.controller->features().itemList.rows().size(), 2u);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window.table);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 2) << "one child per row";
    QAccessibleInterface* firstRow = list->child(0);
    ASSERT_NE(firstRow, nullptr);
    const ItemListRow& firstItem = window.table->rows().rows()[0];
    EXPECT_EQ(firstRow->text(QAccessible::Name),
              firstItem.owner + QStringLiteral("，收纳")
                  + (firstItem.detail.isEmpty() ? QString() : QStringLiteral("，") + firstItem.detail))
        << "a row tells its application, its position and which icon it is";
    for (const char* cell : {"位置", "排序", "删除"})
        EXPECT_NE(findInTree(firstRow, QAccessible::Cell, QString::fromUtf8(cell)), nullptr) << cell << " names its cell";

    // A hit test at the middle of the first row's ▼ reaches the button.
    QWidget* order = window.table->cellControl(0, ItemListModel::orderColumn);
    ASSERT_NE(order, nullptr);
    const auto arrows = order->findChildren<QAbstractButton*>();
    ASSERT_EQ(arrows.size(), 2);
    QAbstractButton* down = arrows[1];
    const QPoint at = down->mapToGlobal(down->rect().center());
    QAccessibleInterface* hit = list;
    for (QAccessibleInterface* deeper = hit->childAt(at.x(), at.y()); deeper; deeper = deeper->childAt(at.x(), at.y()))
        hit = deeper;
    EXPECT_EQ(hit->object(), down) << hit->text(QAccessible::Name).toStdString();

    const QString first = QString::fromStdString(bed.controller->features().itemList.rows()[0]->bundleID);
    QAccessibleInterface* downInTree = findInTree(firstRow, QAccessible::Button, down->accessibleName());
    ASSERT_NE(downInTree, nullptr);
    downInTree->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(QString::fromStdString(bed.controller->features().itemList.rows()[1]->bundleID), first) << "▼ moved the row down";

    // 删除 asks first, as a click does.
    QAccessibleInterface* row = list->child(1);
    ASSERT_NE(row, nullptr);
    const QString owner = window.table->rows().rows()[1].owner;
    QAccessibleInterface* remove = findInTree(row, QAccessible::Button, QStringLiteral("删除 ") + owner);
    ASSERT_NE(remove, nullptr);
    bed.platform.dialogs.alertAnswers = {{1, ""}};
    remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    bed.dispatch().runUntilIdle();
    ASSERT_EQ(bed.platform.dialogs.alertsShown.size(), 1u);
    EXPECT_EQ(bed.controller->features().itemList.rows().size(), 1u) << "deleted after the answer";

    // The position popup opens its list.
    QAccessibleInterface* popup = findInTree(list->child(0), QAccessible::ComboBox);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->object()->property("accessibleName").toString(),
              QStringLiteral("设置") + window.table->rows().rows()[0].owner + QStringLiteral("的位置"));
    ASSERT_NE(popup->actionInterface(), nullptr);
    popup->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    auto* combo = qobject_cast<QComboBox*>(popup->object());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
}

// The windows are windows to a screen reader, and the search field has a name.
TEST(accessibility, windows_have_their_role_and_the_search_field_its_name)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    bed.controller->features().drawer.showPanel();
    bed.controller->features().programUpdates.showAboutUpdates();
    for (QWidget* shown : {static_cast<QWidget*>(&window), static_cast<QWidget*>(bed.controller->features().drawer.panel()),
                           bed.controller->features().programUpdates.aboutWindow()}) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->role(), QAccessible::Window) << shown->metaObject()->className();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.search)->text(QAccessible::Name).toStdString(), "搜索应用或图标");
}

}  // namespace
}  // namespace lilanbao
