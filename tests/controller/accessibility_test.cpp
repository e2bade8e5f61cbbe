// The program as a screen reader meets it: through Qt's accessibility interfaces, which Qt hands
// to VoiceOver and to AT-SPI alike.
#include "controller/app_controller.h"

#include "settings_window/segmented_control.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/controller_bed.h"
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
#include <QTest>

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
    ASSERT_EQ(bed.controller->filtered().size(), 1u) << "the list shows the shown application only";
    EXPECT_EQ(bed.controller->filtered()[0]->bundleID, "com.c");

    bed.controller->editGroupsClicked();
    auto* editor = qobject_cast<GroupEditorSheet*>(bed.controller->organizationSheet());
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

    bed.controller->batchOrganizationClicked();
    auto* batch = qobject_cast<BatchOrganizationSheet*>(bed.controller->organizationSheet());
    ASSERT_NE(batch, nullptr);
    actOn(batch->selectAllBox());
    EXPECT_EQ(batch->selected().size(), batch->rows().size());
    EXPECT_TRUE(batch->summary()->text().startsWith(QStringLiteral("已选择 %1 项").arg(batch->rows().size())))
        << batch->summary()->text().toStdString();
    actOn(batch->rowBox(0));
    EXPECT_EQ(batch->selected().size(), batch->rows().size() - 1) << "a row's box by its toggle action";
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

// Every object reachable from `root` through the accessibility tree.
void collectTree(QAccessibleInterface* root, std::set<QObject*>& reached, int depth = 0)
{
    if (!root || depth > 40)
        return;
    reached.insert(root->object());
    for (int i = 0; i < root->childCount(); ++i)
        collectTree(root->child(i), reached, depth + 1);
}

// The interactive controls of `window` missing from its accessibility tree or without a name.
std::vector<std::string> unreachableOrUnnamed(QWidget* window)
{
    std::set<QObject*> reached;
    collectTree(QAccessible::queryAccessibleInterface(window), reached);
    std::vector<std::string> faults;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const bool interactive = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget);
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
TEST(accessibility, every_control_of_every_sheet_and_window_is_in_the_tree_with_its_name)
{
    const std::vector<std::pair<const char*, std::function<void(AppController&)>>> sheets{
        {"group editor", [](AppController& c) { c.editGroupsClicked(); }},
        {"batch", [](AppController& c) { c.batchOrganizationClicked(); }},
        {"scene", [](AppController& c) { c.sceneSettingsClicked(); }},
        {"rules", [](AppController& c) { c.newIconRulesClicked(); }},
        {"review", [](AppController& c) { c.reviewArrivalsClicked(); }},
    };
    for (const auto& [name, open] : sheets) {
        SCOPED_TRACE(name);
        Bed bed;
        open(*bed.controller);
        QWidget* sheet = bed.controller->organizationSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(unreachableOrUnnamed(sheet), std::vector<std::string>{});
    }

    Bed bed;
    bed.controller->showPanel();
    bed.controller->showAboutUpdates();
    for (QWidget* window : {static_cast<QWidget*>(bed.controller->panel()), bed.controller->aboutWindow()}) {
        SCOPED_TRACE(window->metaObject()->className());
        EXPECT_EQ(unreachableOrUnnamed(window), std::vector<std::string>{});
    }
    bed.controller->batchOrganizationClicked();
    auto* batch = qobject_cast<BatchOrganizationSheet*>(bed.controller->organizationSheet());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(spokenName(batch->choice()).toStdString(), "批量设置位置");
    EXPECT_EQ(spokenName(batch->rowPopup(0)).toStdString(), "批量整理 " + batch->rows()[0].name + "的位置");
    EXPECT_EQ(spokenName(bed.controller->window()->profilePopup).toStdString(), "当前配置");
}

// The windows are windows to a screen reader, and the search field has a name.
TEST(accessibility, windows_have_their_role_and_the_search_field_its_name)
{
    Bed bed;
    SettingsWindow& window = *bed.controller->window();
    bed.controller->showPanel();
    bed.controller->showAboutUpdates();
    for (QWidget* shown : {static_cast<QWidget*>(&window), static_cast<QWidget*>(bed.controller->panel()), bed.controller->aboutWindow()}) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->role(), QAccessible::Window) << shown->metaObject()->className();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.search)->text(QAccessible::Name).toStdString(), "搜索应用或图标");
}

}  // namespace
}  // namespace lilanbao
