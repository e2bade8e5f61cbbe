// Icons set to 显示 that the menu bar has no room for: behind a camera housing or the front
// application's menus. Listed in the drawer, opened by making room, collected on request.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_model.h"
#include "layout/positions.h"
#include "settings_window/item_list_model.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"
#include "sheets/batch_organization_sheet.h"
#include "support/controller_bed.h"
#include "support/popup_choice.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace lilanbao {
namespace {

using testing::application;
using testing::statusItem;

constexpr int iconCount = 16;

std::string appID(int n)
{
    return "app" + std::to_string(n);
}

// A 1512-point built-in display with a 190-point camera housing: 653 points right of it hold 13
// of the 16 icons of 48 points. An editor with menus 1000 points long can come to the front.
virtualmac::Scenario housing()
{
    virtualmac::Scenario scenario;
    scenario.menuBarLeftLimit = 0;
    scenario.displays[0].notch = 190;
    for (int n = 0; n < iconCount; ++n)
        scenario.applications.push_back(application(appID(n), "com." + appID(n), {statusItem(appID(n), std::nullopt, 48)}));
    auto editor = application("editor", "com.editor");
    editor.activationPolicy = ActivationPolicy::regular;
    editor.menuWidth = 1000;
    scenario.applications.push_back(editor);
    return scenario;
}

std::string allShown()
{
    std::map<std::string, std::string> positions;
    for (int n = 0; n < iconCount; ++n)
        positions.emplace("com." + appID(n), "显示");
    return testing::SettingsBuilder().profile("P", "n", positions).json();
}

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(housing(), allShown().c_str())
    {
        launch();
    }

    // What the virtual Mac does not draw, of the sixteen.
    std::set<std::string> offScreenOnTheMac()
    {
        std::set<std::string> found;
        for (const auto& item : session().menuBar())
            if (item.covered && !item.own && item.bundleIdentifier)
                found.insert(*item.bundleIdentifier);
        return found;
    }
    std::set<std::string> overflow() const
    {
        std::set<std::string> found;
        for (const BarItemPtr& item : controller->features().iconsThatDoNotFit.icons())
            found.insert(item->bundleID);
        return found;
    }
    // The drawer's 放不下 tab, selected as a click would, and the icons it shows.
    std::set<std::string> drawerOverflowTab()
    {
        CollectionDrawer& drawer = *controller->features().drawer.drawer();
        const auto& tabs = drawer.model().tabIDs();
        const auto tab = std::find(tabs.begin(), tabs.end(), overflowTabID);
        if (tab == tabs.end())
            return {};
        drawer.tabs()->setCurrentIndex(static_cast<int>(tab - tabs.begin()));
        std::set<std::string> found;
        for (const BarItemPtr& item : drawer.model().displayed())
            found.insert(item->bundleID);
        return found;
    }
    bool allSwitchesOn()
    {
        for (int n = 0; n < iconCount; ++n)
            if (session().switchedOff(appID(n)))
                return false;
        return true;
    }
    std::optional<virtualmac::Session::VisibleItem> onBar(const std::string& bundle)
    {
        for (const auto& item : session().menuBar())
            if (item.bundleIdentifier == bundle)
                return item;
        return std::nullopt;
    }
    // Opens the first icon the menu bar has no room for with its own menu: shown icons are
    // switched off to make room while the menu is open.
    void openAnIconThatDoesNotFit()
    {
        const std::string bundle = *offScreenOnTheMac().begin();
        controller->features().openingItems.activate(overflowItem(bundle), std::nullopt);
        dispatch().advance(NativeVisibility::verificationDelay + 0.5);
        ASSERT_TRUE(onBar(bundle)->menuOpen);
        ASSERT_FALSE(allSwitchesOn());
    }
    BarItemPtr overflowItem(const std::string& bundle)
    {
        for (const BarItemPtr& item : controller->features().iconsThatDoNotFit.icons())
            if (item->bundleID == bundle)
                return item;
        return nullptr;
    }
};

TEST(overflow, the_drawer_lists_exactly_the_icons_the_menu_bar_has_no_room_for)
{
    Bed bed;
    const std::set<std::string> offScreen = bed.offScreenOnTheMac();
    ASSERT_EQ(offScreen.size(), 3u);
    EXPECT_EQ(bed.overflow(), offScreen);
    EXPECT_EQ(bed.drawerOverflowTab(), offScreen);
    EXPECT_EQ(bed.controller->features().drawer.drawer()->model().tabLabels().back(), "放不下 3");
    // 34 points an icon apart at the narrowest spacing: all sixteen would fit.
    EXPECT_EQ(bed.controller->message().toStdString(), "16 个可调整图标 · 3 个显示的图标在菜单栏放不下，收紧菜单栏间距后可全部放下");

    // An editor with long menus comes to the front: they run on right of the housing and cover
    // more icons. No scan is needed to see it; back to the Finder, the first three again.
    const auto scans = bed.controller->features().menuBarScans.generation();
    for (const auto& process : bed.session().runningProcesses())
        if (process.appId == "editor")
            bed.platform.platform.workspace.activate(process.pid);
    ASSERT_EQ(bed.session().frontApplication(), "editor");
    bed.dispatch().runUntilIdle();
    const std::set<std::string> behindMenus = bed.offScreenOnTheMac();
    EXPECT_GT(behindMenus.size(), offScreen.size());
    EXPECT_EQ(bed.overflow(), behindMenus);
    EXPECT_EQ(bed.drawerOverflowTab(), behindMenus);
    EXPECT_EQ(bed.controller->features().menuBarScans.generation(), scans);
    bed.session().setFrontApplication("");
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.overflow(), offScreen);

    // Without the housing, everything fits and the tab goes.
    auto scenario = bed.session().scenario();
    scenario.displays[0].notch = 0;
    bed.session().applyScenario(scenario);
    bed.dispatch().advance(5);
    EXPECT_TRUE(bed.offScreenOnTheMac().empty());
    EXPECT_TRUE(bed.overflow().empty());
    EXPECT_TRUE(bed.drawerOverflowTab().empty());
}

TEST(overflow, each_icon_opens_on_screen_and_the_room_made_for_it_comes_back)
{
    Bed bed;
    const std::set<std::string> offScreen = bed.offScreenOnTheMac();
    ASSERT_FALSE(offScreen.empty());
    for (const std::string& bundle : offScreen) {
        SCOPED_TRACE(bundle);
        const BarItemPtr item = bed.overflowItem(bundle);
        ASSERT_TRUE(item);
        bed.controller->features().openingItems.activate(item, std::nullopt);
        bed.dispatch().advance(NativeVisibility::verificationDelay + 0.5);
        const auto shown = bed.onBar(bundle);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->covered);
        EXPECT_TRUE(shown->menuOpen) << "its own menu, on screen";
        EXPECT_FALSE(bed.allSwitchesOn()) << "room was made";

        bed.session().finishMenuAt({shown->frame.x + 4, shown->frame.y + 4}, {});
        bed.dispatch().advance(2);
        EXPECT_TRUE(bed.allSwitchesOn()) << "every icon switched off for room is back";
        EXPECT_EQ(bed.offScreenOnTheMac(), offScreen) << "in its old place";
        EXPECT_EQ(bed.overflow(), offScreen);
    }
}

TEST(overflow, a_quit_while_room_is_made_switches_every_icon_back_on)
{
    Bed bed;
    ASSERT_NO_FATAL_FAILURE(bed.openAnIconThatDoesNotFit());

    bed.controller->requestQuitBySignal();
    bed.dispatch().runUntilIdle();
    EXPECT_EQ(bed.quits, 1);
    EXPECT_TRUE(bed.allSwitchesOn());
}

// Killed while room is made: the controller goes without its quit, as SIGKILL leaves the files.
// The next start finds the switches it turned off in the journal and turns them on again.
TEST(overflow, a_crash_while_room_is_made_loses_nothing_at_the_next_start)
{
    Bed bed;
    ASSERT_NO_FATAL_FAILURE(bed.openAnIconThatDoesNotFit());

    bed.controller.reset();
    bed.dispatch().runUntilIdle();
    EXPECT_FALSE(bed.allSwitchesOn()) << "nobody switched them back";
    bed.controller = std::make_unique<AppController>(bed.platform.platform);
    bed.launch();
    EXPECT_TRUE(bed.allSwitchesOn());
    EXPECT_EQ(bed.overflow(), bed.offScreenOnTheMac());
}

TEST(overflow, collecting_them_is_an_ordinary_position_change)
{
    Bed bed;
    const std::set<std::string> offScreen = bed.offScreenOnTheMac();
    bed.controller->showWindow();
    QPushButton* collect = bed.controller->window()->collectOverflowButton;
    ASSERT_TRUE(collect->isVisible());
    QTest::mouseClick(collect, Qt::LeftButton);
    EXPECT_EQ(bed.controller->message().toStdString(), "3 个放不下的图标已收纳，可在列表中改回");
    bed.dispatch().advance(3);

    for (const std::string& bundle : offScreen) {
        EXPECT_EQ(activeProfile(bed.controller->store().value()).sections.at(bundle), "收纳");
        EXPECT_TRUE(bed.session().switchedOff(bundle.substr(4)));
    }
    EXPECT_TRUE(bed.overflow().empty());
    EXPECT_FALSE(collect->isVisible());
}

// Every text the status line says aloud (an alert, as a screen reader hears it), checked the moment
// it is said: the count of icons that do not fit and the 全部收纳 list never name more than the
// virtual Mac itself leaves off screen of the icons set to 显示.
class CountWitness {
public:
    explicit CountWitness(testing::ControllerBed& bed)
        : bed_(bed)
    {
        current = this;
        previous_ = QAccessible::installUpdateHandler(&CountWitness::heard);
    }
    ~CountWitness()
    {
        QAccessible::installUpdateHandler(previous_);
        current = nullptr;
    }
    CountWitness(const CountWitness&) = delete;
    CountWitness& operator=(const CountWitness&) = delete;

    // The same check, for a moment the test chooses (the line may say nothing new).
    void look() { check(bed_.controller->message()); }

    std::vector<std::string> faults;
    std::vector<std::string> said;
    int counted = 0;  // texts that named a count

private:
    static void heard(QAccessibleEvent* event)
    {
        if (!current || event->type() != QAccessible::Alert)
            return;
        SettingsWindow* window = current->bed_.controller->window();
        if (window && event->object() == window->message)
            current->check(window->message->text());
    }

    void check(const QString& text)
    {
        said.push_back(text.toStdString());
        std::set<std::string> truth;
        const Settings& settings = bed_.controller->store().value();
        for (const auto& item : bed_.session().menuBar())
            if (item.covered && !item.own && item.bundleIdentifier && section(settings, *item.bundleIdentifier) == "显示")
                truth.insert(*item.bundleIdentifier);
        std::set<std::string> listed;
        for (const BarItemPtr& item : bed_.controller->features().iconsThatDoNotFit.icons())
            listed.insert(item->bundleID);
        std::string extra;
        for (const std::string& bundle : listed)
            if (!truth.contains(bundle))
                extra += " " + bundle;
        const auto match = QRegularExpression(QStringLiteral("(\\d+) 个显示的图标在菜单栏放不下")).match(text);
        if (match.hasMatch()) {
            ++counted;
            if (match.captured(1).toULongLong() > truth.size())
                faults.push_back("said \"" + text.toStdString() + "\" while " + std::to_string(truth.size()) + " do not fit");
        }
        if (!extra.empty())
            faults.push_back("listed as not fitting while on screen:" + extra + " (line: " + text.toStdString() + ")");
    }

    static inline CountWitness* current = nullptr;
    testing::ControllerBed& bed_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += "\n  " + line;
    return all;
}

// A fresh home: the first-run sheet collects the two rightmost applications and asks for the
// grant. Their icons go, every other icon moves right, and two of the three behind the housing
// come out from it. No count may be built from where the icons stood before.
TEST(overflow_count, the_first_run_and_the_grant_never_count_an_icon_that_is_on_screen)
{
    testing::ControllerBed bed(housing(), nullptr, /*access=*/false);
    bed.launch();
    bed.dispatch().runUntilIdle();
    auto* sheet = qobject_cast<BatchOrganizationSheet*>(bed.controller->features().organizationSheets.organizationSheet());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->windowTitle().toStdString(), "首次整理菜单栏");
    CountWitness witness(bed);

    bed.platform.dialogs.openPanelAnswers = {bed.session().controlCenterPreferenceFile()};
    for (int n = 0; n < 2; ++n)
        for (std::size_t row = 0; row < sheet->rows().size(); ++row)
            if (sheet->rows()[row].bundleID == "com." + appID(n))
                QTest::mouseClick(sheet->rowBox(static_cast<int>(row)), Qt::LeftButton);
    QTest::mouseClick(sheet->setButton(), Qt::LeftButton);  // 收纳 is preset
    QTest::keyClick(sheet, Qt::Key_Return);
    ASSERT_EQ(bed.controller->features().organizationSheets.organizationSheet(), nullptr);

    for (int step = 0; step < 600; ++step) {
        bed.dispatch().advance(0.05);
        witness.look();
    }
    ASSERT_TRUE(bed.session().switchedOff(appID(0))) << "the grant was given and the choice applied";
    EXPECT_TRUE(witness.faults.empty()) << joined(witness.faults) << "\nsaid:" << joined(witness.said);
    EXPECT_GT(witness.counted, 0) << "the line did name a count";
    std::set<std::string> listed;
    for (const BarItemPtr& item : bed.controller->features().iconsThatDoNotFit.icons())
        listed.insert(item->bundleID);
    std::set<std::string> covered;
    for (const auto& item : bed.session().menuBar())
        if (item.covered && !item.own && item.bundleIdentifier)
            covered.insert(*item.bundleIdentifier);
    EXPECT_EQ(covered.size(), 1u) << "fourteen icons, thirteen fit";
    EXPECT_EQ(listed, covered) << "once settled, exactly the virtual Mac's own";
}

// The housing case with every icon shown: the window comes to the front (its menus cover more),
// a row is set to 收纳 and another application relaunches. At every moment the count is at most
// what the virtual Mac leaves off screen, and once the bar has settled it is exactly that.
TEST(overflow_count, switch_changes_and_relaunches_never_inflate_the_count)
{
    Bed bed;
    CountWitness witness(bed);
    bed.controller->showWindow();
    const auto settle = [&] {
        for (int step = 0; step < 200; ++step) {
            bed.dispatch().advance(0.05);
            witness.look();
        }
    };
    settle();
    EXPECT_EQ(bed.overflow(), bed.offScreenOnTheMac());

    // The rightmost application is collected: the others move right.
    SegmentedControl* filter = bed.controller->window()->sectionFilter;
    filter->setSelectedSegment(SettingsWindow::allTab);
    emit filter->segmentChosen(SettingsWindow::allTab);
    const auto& rows = bed.controller->features().itemList.rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const BarItemPtr& item) { return item->bundleID == "com." + appID(0); });
    ASSERT_NE(row, rows.end());
    QWidget* cell = bed.controller->window()->table->cellControl(static_cast<int>(row - rows.begin()), ItemListModel::positionColumn);
    ASSERT_TRUE(testing::chooseWithKeys(cell->findChild<QComboBox*>(), QStringLiteral("收纳")));
    settle();
    ASSERT_TRUE(bed.session().switchedOff(appID(0)));
    EXPECT_EQ(bed.overflow(), bed.offScreenOnTheMac());

    // An application quits and comes back: its icon goes, the rest move, and it returns.
    const std::string relaunched = appID(5);
    bed.session().quit(relaunched);
    for (int step = 0; step < 4; ++step) {
        bed.dispatch().advance(0.05);
        witness.look();
    }
    bed.session().launch(relaunched);
    settle();
    EXPECT_EQ(bed.overflow(), bed.offScreenOnTheMac());
    EXPECT_GT(witness.counted, 0) << "the line did name a count";
    EXPECT_TRUE(witness.faults.empty()) << joined(witness.faults) << "\nsaid:" << joined(witness.said);
}

// 全部收纳 collects only what is off screen when it is clicked, and says how many it collected.
TEST(overflow_count, collecting_them_all_takes_only_icons_off_screen_at_the_click)
{
    Bed bed;
    bed.controller->showWindow();
    bed.dispatch().advance(1);
    QPushButton* collect = bed.controller->window()->collectOverflowButton;
    ASSERT_TRUE(collect->isVisible());
    const std::set<std::string> listedBefore = bed.overflow();

    // The housing goes between the last look and the click: nothing is off screen any more, and
    // the program has not yet heard of it (the news waits on the main queue).
    auto scenario = bed.session().scenario();
    scenario.displays[0].notch = 0;
    bed.session().applyScenario(scenario);
    ASSERT_TRUE(bed.offScreenOnTheMac().empty());
    ASSERT_EQ(bed.overflow(), listedBefore);
    QTest::mouseClick(collect, Qt::LeftButton);
    for (const std::string& bundle : listedBefore)
        EXPECT_EQ(section(bed.controller->store().value(), bundle), "显示") << bundle << " stays shown";
    EXPECT_EQ(bed.controller->message().toStdString(), "显示的图标都已放得下，未收纳任何图标");
}

}  // namespace
}  // namespace lilanbao
