// The new icon rules and review sheets, driven through their widgets.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "sheets/elided_label.h"
#include "sheets/new_icon_sheets.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

// `pending` new icons n0… waiting for review (n0 is running and shown), under `policy`.
std::string settingsWith(int pending, NewIconPolicy policy)
{
    // The builder's text is parsed into a Settings first, so that the pending records can be added
    // as typed values and written out again in the document's own format.
    Settings settings =
        settings_document::read(testing::SettingsBuilder().profile("P", "日常").profile("Q", "工作").seen({"com.n0"}, policy).json())
            .value();
    // Titles count down while bundles count up: with pending 3, com.n0 is titled 新3 and com.n2 is
    // titled 新1. Sorting by title and sorting by bundle therefore give opposite orders.
    for (int i = 0; i < pending; ++i) {
        const std::string bundle = "com.n" + std::to_string(i);
        settings.additions->catalog.pending[bundle] = NewIconRecord{bundle, "新" + std::to_string(pending - i), std::nullopt};
    }
    return settings_document::write(settings);
}

struct Bed : testing::ControllerBed {
    // The string behind c_str() is a temporary that lives only until the base constructor returns.
    // The launch waits for the constructor body, when the scenario and settings are in place.
    Bed(int pending, NewIconPolicy policy = NewIconPolicy::show)
        : ControllerBed(scenarioWith({application("n0", "com.n0", {statusItem("n0")})}), settingsWith(pending, policy).c_str())
    {
        launch();
    }
    NewIconReviewSheet* review() const
    {
        // The cast gives null both when no sheet is open and when the open one is of another type,
        // so a non-null result means that the review sheet itself is up.
        return qobject_cast<NewIconReviewSheet*>(controller->features().organizationSheets.organizationSheet());
    }
    std::size_t pendingCount() const { return controller->store().value().additions->catalog.pending.size(); }
};

// The window is expected to be 205 taller than the list in both open cases: 253 − 48 and 493 −
// 288. Eight rows take 36 each, while a single row still gets a list of 48, so the height is not
// simply rows times 36.
TEST(review_sheet, its_size_follows_the_number_of_pending_icons)
{
    struct Case {
        int pending;
        bool opens;
        int list;
        int window;
    };
    for (const Case& c : std::vector<Case>{{0, false, 0, 0}, {1, true, 48, 253}, {8, true, 288, 493}}) {
        SCOPED_TRACE(c.pending);
        Bed bed(c.pending);
        bed.controller->features().organizationSheets.reviewArrivalsClicked();
        // This has to be an ASSERT ahead of the skip: the lines after it dereference review(),
        // which is null for the case with nothing pending.
        ASSERT_EQ(bed.review() != nullptr, c.opens);
        if (!c.opens)
            continue;
        EXPECT_EQ(bed.review()->windowTitle().toStdString(), std::to_string(c.pending) + " 项新图标");
        EXPECT_EQ(bed.review()->table()->height(), c.list);
        EXPECT_EQ(bed.review()->height(), c.window);
        EXPECT_EQ(bed.review()->table()->rowCount(), c.pending);
    }
}

// The sheet opens on index 0 because the bed stores the show policy. Index 1 is then chosen, no
// row is touched, and Return completes the sheet, so the policy must change while the profile's
// sections stay empty.
TEST(review_sheet, completing_untouched_empties_the_list_and_stores_the_policy)
{
    Bed bed(3);
    bed.controller->features().organizationSheets.reviewArrivalsClicked();
    NewIconReviewSheet& sheet = *bed.review();
    EXPECT_EQ(sheet.policyChoice()->currentIndex(), 0);
    sheet.policyChoice()->setCurrentIndex(1);
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);
    // A second Store is built from the platform's files, so the checks see what was really written
    // and not what the controller holds in memory.
    const Settings saved = Store(bed.platform.files).value();
    EXPECT_TRUE(saved.additions->catalog.pending.empty());
    EXPECT_EQ(saved.additions->newIconPolicy, NewIconPolicy::collect);
    EXPECT_TRUE(saved.profiles[0].sections.empty()) << "untouched rows keep their position";
}

TEST(review_sheet, a_chosen_position_is_applied)
{
    Bed bed(1);
    bed.controller->features().organizationSheets.reviewArrivalsClicked();
    NewIconReviewSheet& sheet = *bed.review();
    QComboBox* popup = sheet.rowPopup(0);
    popup->setCurrentText(QStringLiteral("收纳"));
    // Qt sends activated only when a person picks an entry, and setCurrentText does not count as
    // that. The signal is emitted by hand so that the sheet treats the row as chosen.
    emit popup->activated(popup->currentIndex());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(Store(bed.platform.files).value().profiles[0].sections.at("com.n0"), "收纳");
    // Saving the section comes first and the switch follows, so virtual time has to pass before
    // the icon is expected to have left the menu bar.
    bed.dispatch().advance(2);
    EXPECT_TRUE(bed.session().switchedOff("n0"));
}

// Either obstacle is set up after the sheet has opened, so the sheet was built under good
// conditions and only its completion meets the changed profile or the failing write.
TEST(review_sheet, a_profile_switch_or_a_failed_save_keeps_it_open_and_changes_nothing)
{
    for (const bool profileSwitch : {false, true}) {
        SCOPED_TRACE(profileSwitch ? "profile switched meanwhile" : "save failed");
        Bed bed(2);
        bed.controller->features().organizationSheets.reviewArrivalsClicked();
        NewIconReviewSheet& sheet = *bed.review();
        if (profileSwitch)
            ASSERT_TRUE(bed.controller->store().update([](Settings& settings) { settings.activeID = "Q"; }));
        else
            bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
        // The copy is taken after the profile switch, so that change is part of it and the
        // comparison below catches only what completing the sheet alters.
        const Settings before = bed.controller->store().value();
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_EQ(bed.controller->features().organizationSheets.organizationSheet(), &sheet);
        EXPECT_EQ(bed.controller->store().value(), before);
        EXPECT_EQ(bed.pendingCount(), 2u);
    }
}

// Every row shows an icon: the stored location's, else the installed application's, else a
// generic application image; a name too long for its column ends in "…" and keeps its whole
// text for the tool tip.
TEST(review_sheet, every_row_has_an_icon_and_long_names_end_in_an_ellipsis)
{
    const std::string longName = "一个名字非常非常长的菜单栏应用程序，长到一行放不下也还在继续写下去的名字";
    Settings settings =
        settings_document::read(testing::SettingsBuilder().profile("P", "日常").seen({"com.n0"}, NewIconPolicy::show).json()).value();
    auto& pending = settings.additions->catalog.pending;
    pending["com.n0"] = NewIconRecord{"com.n0", "甲", std::string("/Applications/已删除.app")};
    pending["com.unknown"] = NewIconRecord{"com.unknown", "乙", std::nullopt};
    pending["com.long"] = NewIconRecord{"com.long", longName, std::nullopt};
    testing::ControllerBed bed(scenarioWith({application("n0", "com.n0", {statusItem("n0")})}), settings_document::write(settings).c_str());
    // The painter fills every icon it draws with plain red, so a red pixel later proves that the
    // icon came through it. It is installed before the launch so that no icon is drawn without it.
    bed.controller->setIconPainter([](const Icon&, int size) {
        QPixmap painted(size, size);
        painted.fill(Qt::red);
        return painted;
    });
    bed.launch();
    bed.controller->features().organizationSheets.reviewArrivalsClicked();
    auto* sheet = qobject_cast<NewIconReviewSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(sheet, nullptr);
    // Whether a name is shortened depends on the width its label has been given, so the window
    // must really be laid out and shown before the texts are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));

    std::map<std::string, QImage> icons;
    for (int row = 0; row < sheet->table()->rowCount(); ++row) {
        QWidget* cell = sheet->table()->cellWidget(row, 0);
        ASSERT_NE(cell, nullptr);
        // The two labels are told apart by their order as children of the cell: the icon first,
        // then the name. A change to the order in which the cell creates them breaks this lookup.
        const auto labels = cell->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        auto* name = qobject_cast<ElidedLabel*>(labels[1]);
        ASSERT_NE(name, nullptr);
        const QPixmap icon = labels[0]->pixmap();
        EXPECT_FALSE(icon.isNull()) << name->text().toStdString();
        icons[name->text().toStdString()] = icon.toImage();
        if (name->text().toStdString() == longName) {
            EXPECT_TRUE(name->shownText().endsWith(QStringLiteral("…"))) << name->shownText().toStdString();
            EXPECT_LT(name->shownText().size(), name->text().size());
            EXPECT_EQ(name->toolTip().toStdString(), longName);
        } else {
            EXPECT_EQ(name->shownText(), name->text());
            EXPECT_TRUE(name->toolTip().isEmpty());
        }
    }
    // Three different names must have been collected before the map is indexed, because operator[]
    // would otherwise add an empty image for a missing name.
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_EQ(QColor(icons["甲"].pixel(12, 12)), QColor(Qt::red)) << "a stored location: the icon the workspace draws for it";
    EXPECT_NE(QColor(icons["乙"].pixel(12, 12)), QColor(Qt::red)) << "nothing known: the generic image";
}

TEST(rules_sheet, a_stored_collect_policy_is_shown_in_both_sheets_and_saved_back)
{
    Bed bed(1, NewIconPolicy::collect);
    bed.controller->features().organizationSheets.reviewArrivalsClicked();
    EXPECT_EQ(bed.review()->policyChoice()->currentText().toStdString(), "自动收纳到未分组");
    // The rules sheet is read through the same organizationSheet() accessor, so the review sheet
    // is cancelled first. Cancelling also leaves the stored collect policy for the rules sheet to
    // show.
    bed.review()->cancel();

    bed.controller->features().organizationSheets.newIconRulesClicked();
    auto* rules = qobject_cast<NewIconRulesSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->collectChoice()->isChecked());
    // Without a position the click would land in the middle of the widget, and a radio button
    // reacts only over its circle and text, which may not reach that far.
    QTest::mouseClick(rules->showChoice(), Qt::LeftButton, {}, QPoint(8, rules->showChoice()->height() / 2));  // on its circle
    EXPECT_FALSE(rules->collectChoice()->isChecked()) << "the clicked one on, the other off";
    QTest::keyClick(rules, Qt::Key_Return);
    EXPECT_EQ(Store(bed.platform.files).value().additions->newIconPolicy, NewIconPolicy::show);
}

TEST(review_sheet, every_entry_point_opens_it)
{
    Bed bed(2);
    // Each call proves that the sheet opened and then cancels it, so the next entry point starts
    // with no sheet and with both icons still pending.
    const auto check = [&](const char* name) {
        SCOPED_TRACE(name);
        ASSERT_NE(bed.review(), nullptr);
        bed.review()->cancel();
    };
    QTest::mouseClick(bed.controller->window()->arrivalsButton, Qt::LeftButton);
    check("待整理 in the list header");
    // A button that is not found is simply not clicked; the check after the loop then fails
    // because no sheet is open.
    for (QToolButton* button : bed.controller->features().drawer.drawer()->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("整理新图标"))
            button->click();
    check("the drawer's pending button");
    const auto menu = bed.controller->features().settingsWindow.makeOrganizeMenu();
    // The entry's text carries the pending count, so it matches only because the bed holds two
    // icons and the earlier cancels left both in place.
    for (QAction* entry : menu->actions())
        if (entry->text() == QStringLiteral("整理新图标（2）…"))
            entry->trigger();
    check("the organize menu");
}

}  // namespace
}  // namespace lilanbao
