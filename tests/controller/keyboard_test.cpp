// The sheets and the settings window with the keyboard alone: Tab and Shift-Tab reach every
// control in a sensible order, focus stays visible, and comes back after a dialog.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_panel.h"
#include "drawer/tray_icon_button.h"
#include "platform/qt/qt_dialogs.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "sheets/new_icon_sheets.h"
#include "sheets/scene_configuration_sheet.h"
#include "support/controller_bed.h"
#include "support/popup_choice.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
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
                                                    .profile("P", "日常", {{"com.a", "收纳"}, {"com.b", "收纳"}, {"com.c", "收纳"}})
                                                    .profile("Q", "工作")
                                                    .seen({"com.a", "com.b", "com.c"})
                                                    .scenes("P", "Q")
                                                    .json())
                            .value();
    settings.profiles[0].organization = CollectionOrganization{{{"g1", "工具"}}, {{"com.a", "g1"}, {"com.b", "g1"}}};
    settings.additions->catalog.pending["com.d"] = NewIconRecord{"com.d", "d", std::nullopt};
    return settings_document::write(settings);
}

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                                      application("c", "com.c", {statusItem("c")}), application("d", "com.d", {statusItem("d")})}),
                        configuration().c_str())
    {
        launch();
        controller->showWindow();
        dispatch().runUntilIdle();
    }
    // The settings window, made the active one.
    SettingsWindow& activeWindow()
    {
        controller->window()->activateWindow();
        return *controller->window();
    }
    QDialog* sheet() const
    {
        for (QDialog* dialog : controller->window()->findChildren<QDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

std::string describe(QWidget* widget)
{
    if (!widget)
        return "(nothing)";
    std::string text = widget->metaObject()->className();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        text += " " + button->text().toStdString();
    else if (auto* popup = qobject_cast<QComboBox*>(widget))
        text += " " + popup->accessibleName().toStdString();
    if (!widget->accessibleName().isEmpty())
        text += " [" + widget->accessibleName().toStdString() + "]";
    return text;
}

// Presses Tab (or Shift-Tab) `count` times on whatever has the focus; the focus after each.
std::vector<QWidget*> walk(int count, bool backwards = false)
{
    std::vector<QWidget*> visited;
    for (int i = 0; i < count; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            break;
        QTest::keyClick(focus, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        visited.push_back(QApplication::focusWidget());
    }
    return visited;
}

struct SheetCase {
    const char* name;
    std::function<void(AppController&)> open;
};

const std::vector<SheetCase>& sheets()
{
    static const std::vector<SheetCase> all{
        {"group editor", [](AppController& c) { c.features().organizationSheets.editGroupsClicked(); }},
        {"batch", [](AppController& c) { c.features().organizationSheets.batchOrganizationClicked(); }},
        {"scene", [](AppController& c) { c.features().organizationSheets.sceneSettingsClicked(); }},
        {"rules", [](AppController& c) { c.features().organizationSheets.newIconRulesClicked(); }},
        {"review", [](AppController& c) { c.features().organizationSheets.reviewArrivalsClicked(); }},
        {"menu bar spacing", [](AppController& c) { c.features().menuBarSpacing.openSheet(); }},
    };
    return all;
}

QDialog* openActive(Bed& bed, const SheetCase& sheetCase)
{
    sheetCase.open(*bed.controller);
    QDialog* sheet = bed.sheet();
    // The sheet takes the keyboard by itself: keys go to it without a click.
    if (sheet) {
        EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == sheet; }, 2000));
    }
    return sheet;
}

// The controls a person can reach with Tab: shown, enabled, taking the focus from the keyboard;
// of an exclusive group of radio buttons only the chosen one (arrow keys move within it).
std::set<QWidget*> tabStops(QWidget* window)
{
    std::set<QWidget*> stops;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio->autoExclusive() && !radio->isChecked())
            continue;
        stops.insert(widget);
    }
    return stops;
}

std::vector<std::string> described(const std::vector<QWidget*>& widgets)
{
    std::vector<std::string> texts;
    for (QWidget* widget : widgets)
        texts.push_back(describe(widget));
    return texts;
}

// Tab walks every control of every sheet once per round, and Shift-Tab walks the same round
// backwards: nothing is trapped (a table's popups) and nothing is out of reach (the buttons).
TEST(keyboard, tab_and_shift_tab_reach_every_control_of_every_sheet)
{
    for (const SheetCase& sheetCase : sheets()) {
        SCOPED_TRACE(sheetCase.name);
        Bed bed;
        QDialog* sheet = openActive(bed, sheetCase);
        ASSERT_NE(sheet, nullptr);
        const std::set<QWidget*> expected = tabStops(sheet);
        ASSERT_GE(expected.size(), 3u);

        const std::vector<QWidget*> forward = walk(static_cast<int>(expected.size()));
        EXPECT_EQ(std::set<QWidget*>(forward.begin(), forward.end()), expected) << ::testing::PrintToString(described(forward));
        EXPECT_EQ(walk(static_cast<int>(expected.size())), forward) << "the second round repeats the first";

        std::vector<QWidget*> backward = walk(static_cast<int>(expected.size()), true);
        std::vector<QWidget*> reversed(forward.rbegin(), forward.rend());
        std::rotate(reversed.begin(), reversed.begin() + 1, reversed.end());
        EXPECT_EQ(described(backward), described(reversed));
    }
}

// Presses Tab until `target` has the focus, then types `key` there; false when Tab never gets there.
bool tabToAndType(QWidget* target, Qt::Key key)
{
    for (int i = 0; i < 80 && target && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    if (!target || QApplication::focusWidget() != target)
        return false;
    QTest::keyClick(target, key);
    // An arrow on a closed popup opens it; the same arrow in the open list and Return choose.
    if (auto* popup = qobject_cast<QComboBox*>(target); popup && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        if (!testing::processEventsUntil([&] { return testing::popupListActive(*popup); }, 2000))
            return false;
        QTest::keyClick(popup->view(), key);
        QTest::keyClick(popup->view(), Qt::Key_Return);
    }
    return true;
}

// True when `widget`, which has the focus, is drawn differently without it.
bool focusDrawn(QWidget* widget)
{
    QApplication::processEvents();
    const QImage focused = widget->grab().toImage();
    widget->clearFocus();
    QApplication::processEvents();
    const QImage unfocused = widget->grab().toImage();
    widget->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    return focused != unfocused;
}

// Wherever the keyboard is, it shows: on every Tab stop of the settings window (编辑分组… among
// them), and on the first control of every sheet the moment it opens, before any Tab.
TEST(keyboard, the_focus_is_drawn_on_every_stop_and_on_a_sheet_s_first_control_at_once)
{
    {
        Bed bed;
        SettingsWindow& window = bed.activeWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.search->setFocus(Qt::TabFocusReason);
        const std::set<QWidget*> stops = tabStops(&window);
        std::set<QWidget*> seen;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const std::vector<QWidget*> step = walk(1);
            ASSERT_EQ(step.size(), 1u);
            ASSERT_NE(step[0], nullptr);
            seen.insert(step[0]);
            EXPECT_TRUE(focusDrawn(step[0])) << describe(step[0]);
        }
        EXPECT_TRUE(seen.contains(window.editGroupsButton));

        // 编辑分组… pressed with Space: the group editor's first control shows the focus.
        ASSERT_TRUE(tabToAndType(window.editGroupsButton, Qt::Key_Space));
        QDialog* sheet = bed.sheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == sheet; }, 2000));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(focusDrawn(QApplication::focusWidget())) << describe(QApplication::focusWidget());
    }
    for (const SheetCase& sheetCase : sheets()) {
        SCOPED_TRACE(sheetCase.name);
        Bed bed;
        QDialog* sheet = openActive(bed, sheetCase);
        ASSERT_NE(sheet, nullptr);
        QWidget* first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(focusDrawn(first)) << describe(first);
    }
}

QPushButton* buttonTitled(QDialog* sheet, const char* title)
{
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == QString::fromUtf8(title) && button->isVisible())
            return button;
    return nullptr;
}

QComboBox* popupNamed(QDialog* sheet, const char* name)
{
    for (QComboBox* popup : sheet->findChildren<QComboBox*>())
        if (popup->accessibleName() == QString::fromUtf8(name))
            return popup;
    return nullptr;
}

// Every sheet is finished with the keyboard alone: Tab to a control, Space, an arrow key, and the
// saved settings show the change.
TEST(keyboard, every_sheet_is_finished_from_the_keyboard)
{
    struct Step {
        std::function<QWidget*(QDialog*)> target;
        Qt::Key key;
    };
    struct Case {
        const char* name;
        std::function<void(AppController&)> open;
        std::vector<Step> steps;
        std::function<void(const Settings& before, const Settings& after)> check;
    };
    const auto section = [](const Settings& settings, const std::string& bundle) {
        const auto& sections = settings.profiles[0].sections;
        const auto found = sections.find(bundle);
        return found == sections.end() ? std::string() : found->second;
    };
    // What the steps chose, read when the sheet is gone.
    std::string firstRow;
    QPointer<QComboBox> choice;
    std::string chosen;
    const auto choose = [&](QComboBox* popup) {
        choice = popup;
        return static_cast<QWidget*>(popup);
    };
    const std::vector<Case> cases{
        {"batch",
         [](AppController& c) { c.features().organizationSheets.batchOrganizationClicked(); },
         {{[&](QDialog* d) {
               auto* batch = static_cast<BatchOrganizationSheet*>(d);
               firstRow = batch->rows()[0].bundleID;
               return static_cast<QWidget*>(batch->rowBox(0));
           },
           Qt::Key_Space},
          {[&](QDialog* d) { return choose(static_cast<BatchOrganizationSheet*>(d)->choice()); }, Qt::Key_Down},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "设置")); }, Qt::Key_Space},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "应用更改")); }, Qt::Key_Space}},
         [&](const Settings&, const Settings& after) {
             EXPECT_EQ(section(after, firstRow), chosen) << "the first row has the position chosen for the selection";
         }},
        {"scene",
         [](AppController& c) { c.features().organizationSheets.sceneSettingsClicked(); },
         {{[&](QDialog* d) { return choose(static_cast<SceneConfigurationSheet*>(d)->internalChoice()); }, Qt::Key_Down},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "完成")); }, Qt::Key_Space}},
         [](const Settings& before, const Settings& after) {
             EXPECT_NE(after.additions->scenes.internalProfileID, before.additions->scenes.internalProfileID);
         }},
        {"rules",
         [](AppController& c) { c.features().organizationSheets.newIconRulesClicked(); },
         {{[](QDialog* d) { return static_cast<QWidget*>(static_cast<NewIconRulesSheet*>(d)->showChoice()); }, Qt::Key_Down},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "完成")); }, Qt::Key_Space}},
         [](const Settings&, const Settings& after) { EXPECT_EQ(after.additions->newIconPolicy, NewIconPolicy::collect); }},
        {"review",
         [](AppController& c) { c.features().organizationSheets.reviewArrivalsClicked(); },
         {{[&](QDialog* d) { return choose(static_cast<NewIconReviewSheet*>(d)->rowPopup(0)); }, Qt::Key_Down},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "完成整理")); }, Qt::Key_Space}},
         [&](const Settings&, const Settings& after) {
             EXPECT_TRUE(after.additions->catalog.pending.empty());
             EXPECT_EQ(section(after, "com.d"), chosen) << "the new icon got the chosen position";
         }},
        {"group editor",
         [](AppController& c) { c.features().organizationSheets.editGroupsClicked(); },
         {{[&](QDialog* d) { return choose(popupNamed(d, "a的分组")); }, Qt::Key_Up},
          {[](QDialog* d) { return static_cast<QWidget*>(buttonTitled(d, "完成")); }, Qt::Key_Space}},
         [&](const Settings& before, const Settings& after) {
             EXPECT_EQ(after.profiles[0].organization->groupName("com.a"), chosen);
             EXPECT_NE(after.profiles[0].organization->groupName("com.a"), before.profiles[0].organization->groupName("com.a"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed;
        const Settings before = bed.controller->store().value();
        QDialog* sheet = openActive(bed, {c.name, c.open});
        ASSERT_NE(sheet, nullptr);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            QWidget* target = c.steps[i].target(sheet);
            ASSERT_NE(target, nullptr) << "step " << i;
            ASSERT_TRUE(tabToAndType(target, c.steps[i].key)) << "Tab reaches step " << i << ": " << describe(target);
            if (choice && target == choice)
                chosen = choice->currentText().toStdString();
        }
        bed.dispatch().runUntilIdle();
        EXPECT_EQ(bed.sheet(), nullptr) << "the sheet closed";
        c.check(before, bed.controller->store().value());
    }
}

// The group editor in reading order: the tabs, 新建分组 and ⋯, each row's popup, then 取消 and
// 完成; it opens with the focus on the selected tab, and every stop shows it has the focus.
TEST(keyboard, the_group_editor_is_walked_in_reading_order_with_the_focus_always_shown)
{
    Bed bed;
    auto* sheet = qobject_cast<GroupEditorSheet*>(openActive(bed, sheets()[0]));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(describe(QApplication::focusWidget()), "lilanbao::GroupEditorButton 工具  2 [工具]");
    const std::vector<QWidget*> round = walk(7);
    EXPECT_EQ(described(round),
              (std::vector<std::string>{"lilanbao::GroupEditorButton ＋ 新建分组 [新建分组]", "lilanbao::GroupEditorButton ⋯ [分组选项]",
                                        "lilanbao::PopupButton a的分组 [a的分组]", "lilanbao::PopupButton b的分组 [b的分组]",
                                        "lilanbao::GroupEditorButton 取消", "lilanbao::GroupEditorButton 完成",
                                        "lilanbao::GroupEditorButton 未分组  1 [未分组]"}));
    for (QWidget* stop : round) {
        SCOPED_TRACE(describe(stop));
        stop->setFocus(Qt::TabFocusReason);
        if (auto* button = qobject_cast<GroupEditorButton*>(stop)) {
            EXPECT_TRUE(button->showsFocusRing() || button->showsFocusBorder());
            const QImage focused = button->grab().toImage();
            button->clearFocus();
            EXPECT_NE(button->grab().toImage(), focused) << "the focus is drawn";
        }
    }
}

// Choosing a row's group with the arrow keys moves the row to that group; the focus goes on to
// the popup now in its place instead of vanishing with the old one.
TEST(keyboard, a_popup_choice_keeps_the_focus_in_the_list)
{
    Bed bed;
    auto* sheet = qobject_cast<GroupEditorSheet*>(openActive(bed, sheets()[0]));
    ASSERT_NE(sheet, nullptr);
    walk(3);
    ASSERT_EQ(describe(QApplication::focusWidget()), "lilanbao::PopupButton a的分组 [a的分组]");
    // Up opens the popup; Up in its list and Return choose 未分组 for the row, which leaves the 工具 tab.
    const auto chooseAbove = [] {
        auto* popup = qobject_cast<QComboBox*>(QApplication::focusWidget());
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup, Qt::Key_Up);
        ASSERT_TRUE(testing::processEventsUntil([&] { return testing::popupListActive(*popup); }, 2000));
        QTest::keyClick(popup->view(), Qt::Key_Up);
        QTest::keyClick(popup->view(), Qt::Key_Return);
        QApplication::processEvents();
    };
    chooseAbove();
    EXPECT_EQ(describe(QApplication::focusWidget()), "lilanbao::PopupButton b的分组 [b的分组]");
    chooseAbove();
    EXPECT_EQ(describe(QApplication::focusWidget()), "lilanbao::GroupEditorButton 工具  0 [工具]") << "no row left: the tab";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(bed.sheet(), nullptr);
}

// The settings list is one Tab stop: Tab leaves it for the next control instead of moving the
// selected row or walking the rows' controls.
TEST(keyboard, tab_leaves_the_settings_list)
{
    Bed bed;
    SettingsWindow& window = bed.activeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.table->setFocus(Qt::TabFocusReason);
    const int row = window.table->currentIndex().row();
    QTest::keyClick(window.table, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, window.table);
    EXPECT_FALSE(window.table->isAncestorOf(next)) << describe(next);
    EXPECT_EQ(window.table->currentIndex().row(), row);
}

// Rows are worked from the keyboard: Space opens the selected row's position popup and the choice
// is applied with the focus still on the list and the row still selected; Ctrl-Up moves a
// collected row; Delete asks to delete it.
TEST(keyboard, a_row_of_the_settings_list_is_worked_from_the_keyboard)
{
    Bed bed;
    SettingsWindow& window = bed.activeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.sectionFilter->setSelectedSegment(SettingsWindow::allTab);
    emit window.sectionFilter->segmentChosen(SettingsWindow::allTab);
    const auto keyOfRow = [&](int row) { return window.table->rows().index(row, 0).data(ItemListModel::KeyRole).toString(); };
    const auto rowOf = [&](const QString& key) {
        for (int r = 0; r < window.table->rowCount(); ++r)
            if (keyOfRow(r) == key)
                return r;
        return -1;
    };
    window.table->setFocus(Qt::TabFocusReason);
    window.table->selectRow(0);
    const QString key = keyOfRow(0);
    auto* popup = window.table->cellControl(0, ItemListModel::positionColumn)->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    const QString before = popup->currentText();

    QTest::keyClick(window.table, Qt::Key_Space);
    ASSERT_TRUE(testing::processEventsUntil([&] { return popup->view()->isVisible(); }, 2000)) << "Space opens the popup";
    const int choice = popup->currentIndex() == 0 ? 1 : 0;
    popup->view()->setCurrentIndex(popup->model()->index(choice, 0));
    QTest::keyClick(popup->view(), Qt::Key_Return);
    bed.dispatch().runUntilIdle();
    QApplication::processEvents();
    const int row = rowOf(key);
    ASSERT_GE(row, 0);
    EXPECT_NE(window.table->cellControl(row, ItemListModel::positionColumn)->findChild<QComboBox*>()->currentText(), before);
    EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::focusWidget() == window.table; }, 2000))
        << describe(QApplication::focusWidget());
    EXPECT_EQ(window.table->currentRow(), row);

    // Ctrl-Up in the collected view moves the selected row up.
    window.sectionFilter->setSelectedSegment(SettingsWindow::collectedTab);
    emit window.sectionFilter->segmentChosen(SettingsWindow::collectedTab);
    ASSERT_GE(window.table->rowCount(), 2);
    window.table->selectRow(1);
    const QString second = keyOfRow(1);
    QTest::keyClick(window.table, Qt::Key_Up, Qt::ControlModifier);
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(keyOfRow(0), second);
    EXPECT_EQ(window.table->currentRow(), 0) << "the moved row stays selected";

    const std::size_t alerts = bed.platform.dialogs.alertsShown.size();
    QTest::keyClick(window.table, Qt::Key_Delete);
    EXPECT_EQ(bed.platform.dialogs.alertsShown.size(), alerts + 1) << "Delete asks first";
}

// After a sheet or an alert closes, the window that opened it is active again with the focus
// where it was, so the next key reaches it without a click.
TEST(keyboard, the_focus_comes_back_after_a_sheet_or_an_alert)
{
    Bed bed;
    SettingsWindow& window = bed.activeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.search->setFocus(Qt::TabFocusReason);

    for (const SheetCase& sheetCase : sheets()) {
        SCOPED_TRACE(sheetCase.name);
        QDialog* sheet = openActive(bed, sheetCase);
        ASSERT_NE(sheet, nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(bed.sheet(), nullptr);
        EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == &window; }, 2000));
        EXPECT_EQ(QApplication::focusWidget(), window.search);
    }

    QtDialogs alerts;
    Alert alert;
    alert.messageText = "删除配置“工作”？";
    alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    std::optional<std::size_t> answer;
    alerts.beginAlert(alert, [&](AlertResponse response) { answer = response.buttonIndex; });
    QDialog* shown = bed.sheet();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == shown; }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answer, 0u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == &window; }, 2000));
    EXPECT_EQ(QApplication::focusWidget(), window.search);
}

// Whatever the program shows over the settings window, a file panel, About or the drawer, gives
// the keyboard back to it when it closes: the window is active again with its focus where it
// was, and Tab moves on from there.
TEST(keyboard, the_keyboard_goes_back_to_the_window_that_had_it)
{
    struct Case {
        const char* name;
        // Shows the window over the settings window and returns it.
        std::function<QWidget*(Bed&, QtDialogs&)> show;
    };
    const std::vector<Case> cases{
        {"file panel",
         [](Bed&, QtDialogs& dialogs) -> QWidget* {
             OpenPanelRequest request;
             request.title = "添加应用";
             dialogs.beginOpenPanel(request, [](std::optional<std::filesystem::path>) {});
             for (QWidget* widget : QApplication::topLevelWidgets())
                 if (auto* panel = qobject_cast<QDialog*>(widget); panel && panel->isVisible())
                     return panel;
             for (QDialog* panel : QApplication::activeWindow()->findChildren<QDialog*>())
                 if (panel->isVisible())
                     return panel;
             return nullptr;
         }},
        {"about",
         [](Bed& bed, QtDialogs&) {
             bed.controller->features().programUpdates.showAboutUpdates();
             return bed.controller->features().programUpdates.aboutWindow();
         }},
        {"drawer",
         [](Bed& bed, QtDialogs&) -> QWidget* {
             bed.controller->features().drawer.showPanel();
             return bed.controller->features().drawer.panel();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bed bed;
        QtDialogs dialogs;
        SettingsWindow& window = bed.activeWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.search->setFocus(Qt::TabFocusReason);
        QWidget* shown = c.show(bed, dialogs);
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == shown; }, 2000));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown, Qt::Key_Escape);
        EXPECT_FALSE(shown->isVisible());
        EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == &window; }, 2000))
            << describe(QApplication::activeWindow());
        EXPECT_EQ(QApplication::focusWidget(), window.search) << describe(QApplication::focusWidget());
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), window.search) << "Tab moves on";
        EXPECT_NE(QApplication::focusWidget(), nullptr);
        dialogs.cancelAll();
    }
}

// Opening the drawer puts the focus on its first icon: the arrow keys move between the icons and
// up to the tabs, Return opens an icon's menu, Escape closes the drawer.
TEST(keyboard, the_drawer_takes_the_keyboard_when_it_opens)
{
    Bed bed;
    bed.controller->features().drawer.showPanel();
    DrawerPanel* panel = bed.controller->features().drawer.panel();
    CollectionDrawer* drawer = bed.controller->features().drawer.drawer();
    ASSERT_TRUE(panel && drawer);
    ASSERT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == panel; }, 2000));
    ASSERT_GE(drawer->model().displayed().size(), 2u);
    EXPECT_EQ(QApplication::focusWidget(), drawer->cellButton(0));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), drawer->cellButton(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), drawer->cellButton(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), drawer->tabs());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), drawer->cellButton(0)) << "down from the tabs into the icons";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    ASSERT_EQ(QApplication::focusWidget(), drawer->tabs());
    const int tab = drawer->tabs()->currentIndex();
    QTest::keyClick(drawer->tabs(), Qt::Key_Right);
    EXPECT_EQ(drawer->tabs()->currentIndex(), tab + 1);
    EXPECT_EQ(drawer->model().selectedTab(), static_cast<std::size_t>(tab + 1)) << "the icons of that tab";

    drawer->focusFirstItem();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    bed.dispatch().advance(NativeVisibility::verificationDelay + 0.5);
    std::size_t menus = 0;
    for (const std::string& event : bed.session().eventLog())
        menus += event.starts_with("menu opened") ? 1u : 0u;
    EXPECT_EQ(menus, 1u) << "Return opens the icon's own menu";

    if (!panel->isVisible())
        bed.controller->features().drawer.showPanel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return panel->isVisible() && QApplication::activeWindow() == panel; }, 2000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace lilanbao
