// The drawer is a panel that does not make the program the front application: opened by a click
// or by resting the pointer on the program's item, it leaves the front application and its menus
// where they were, so the icons it lists as not fitting are the ones the person's bar drops.
#include "app/program.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_model.h"
#include "drawer/drawer_panel.h"
#include "layout/positions.h"
#include "platform/virtualmac/session_state.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace lilanbao {
namespace {

using testing::processEventsUntil;

constexpr int iconCount = 16;

virtualmac::ScenarioApplication application(const std::string& id, double itemWidth)
{
    virtualmac::ScenarioApplication app;
    app.id = id;
    app.bundleIdentifier = "com." + id;
    app.name = id;
    app.executableName = id;
    app.bundlePath = "Applications/" + id + ".app";
    if (itemWidth > 0) {
        virtualmac::ScenarioStatusItem item;
        item.identifier = id;
        item.width = itemWidth;
        virtualmac::ScenarioMenuItem open;
        open.title = "打开";
        item.menu = {open};
        app.items = {item};
    }
    return app;
}

// A 1512-point display with a 190-point camera housing, sixteen icons of 48 points, and an editor
// in front whose menus, 800 points long, run on right of the housing.
virtualmac::Scenario editorInFront()
{
    virtualmac::Scenario scenario;
    scenario.menuBarLeftLimit = 0;
    scenario.displays[0].notch = 190;
    for (int n = 0; n < iconCount; ++n)
        scenario.applications.push_back(application("app" + std::to_string(n), 48));
    auto editor = application("editor", 0);
    editor.activationPolicy = ActivationPolicy::regular;
    editor.menuWidth = 800;
    scenario.applications.push_back(editor);
    scenario.frontApplication = "editor";
    return scenario;
}

struct Desk {
    Desk()
    {
        std::map<std::string, std::string> positions;
        for (int n = 0; n < iconCount; ++n)
            positions.emplace("com.app" + std::to_string(n), "显示");
        testing::writeFile(home.path() / "Library" / "Application Support" / "理栏宝" / "settings.json",
                           testing::SettingsBuilder().profile("P", "默认配置", positions).seen({}).json());
        program = std::make_unique<Program>(home.path());
        program->mac().session().applyScenario(editorInFront());
        // The grant, given once as a person would: no window opens at launch to ask for it.
        const auto bookmark = program->mac().bookmarks().create(session().controlCenterPreferenceFile());
        testing::writeFile(home.path() / "Library" / "Application Support" / "理栏宝" / "menu-bar-access.bookmark",
                           std::string(bookmark->begin(), bookmark->end()));
        program->showMenuBarStrip();
        controller().applicationDidFinishLaunching(false);
        settle();
    }
    ~Desk()
    {
        program->stopBackgroundWork();
        controller().applicationWillTerminate();
    }
    AppController& controller() { return program->controller(); }
    virtualmac::Session& session() { return program->mac().session(); }
    Drawer& drawer() { return controller().features().drawer; }
    void settle()
    {
        // The first scan, its switches and their check.
        QTest::qWait(2500);
    }

    // What the virtual Mac itself leaves off screen, as its status file lists it.
    std::set<std::string> offScreen()
    {
        std::set<std::string> found;
        for (const auto& item : session().menuBar())
            if (item.covered && !item.own && item.bundleIdentifier)
                found.insert(*item.bundleIdentifier);
        return found;
    }
    // The drawer's 放不下 tab, chosen as a click would, and what it shows.
    std::set<std::string> overflowTab()
    {
        CollectionDrawer& shown = *drawer().drawer();
        const auto& tabs = shown.model().tabIDs();
        const auto tab = std::find(tabs.begin(), tabs.end(), overflowTabID);
        if (tab == tabs.end())
            return {};
        shown.tabs()->setCurrentIndex(static_cast<int>(tab - tabs.begin()));
        std::set<std::string> found;
        for (const BarItemPtr& item : shown.model().displayed())
            found.insert(item->bundleID);
        return found;
    }
    QPoint ownItem()
    {
        virtualmac::MenuBarStrip& strip = *program->menuBarStrip();
        for (const auto& item : session().menuBar())
            if (item.own)
                return strip.itemRect(item).center().toPoint();
        return {};
    }
    bool panelShown() { return drawer().panel() && drawer().panel()->isVisible(); }

    testing::TemporaryFolder home;
    std::unique_ptr<Program> program;
};

TEST(drawer_front, opening_the_drawer_leaves_the_front_application_and_its_menus_in_front)
{
    for (const bool byHover : {false, true}) {
        SCOPED_TRACE(byHover ? "opened by hover" : "opened by a click");
        Desk desk;
        ASSERT_EQ(desk.session().frontApplication(), "editor");
        const std::set<std::string> behindMenus = desk.offScreen();
        ASSERT_GT(behindMenus.size(), 3u) << "the editor's menus cover more than the housing does";

        virtualmac::MenuBarStrip& strip = *desk.program->menuBarStrip();
        if (byHover) {
            if (!desk.controller().features().drawerOnHover.on())
                desk.controller().features().drawerOnHover.toggle();
            QTest::mouseMove(&strip, desk.ownItem());
        } else {
            QTest::mouseClick(&strip, Qt::LeftButton, {}, desk.ownItem());
        }
        ASSERT_TRUE(processEventsUntil([&] { return desk.panelShown(); }));
        QTest::qWait(300);
        EXPECT_EQ(desk.session().frontApplication(), "editor") << "the panel did not activate the program";
        EXPECT_EQ(desk.offScreen(), behindMenus);
        EXPECT_EQ(desk.overflowTab(), behindMenus) << "the tab lists what the bar drops behind the editor's menus";

        // The Finder comes to the front: its short menus cover less, and the tab follows.
        desk.session().setFrontApplication("");
        EXPECT_TRUE(processEventsUntil([&] { return desk.overflowTab() == desk.offScreen(); }));
        EXPECT_LT(desk.offScreen().size(), behindMenus.size());
    }
}

// With the settings window in front, the drawer opened and closed again leaves it in front.
TEST(drawer_front, closing_the_drawer_leaves_the_settings_window_in_front)
{
    Desk desk;
    desk.controller().showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(desk.controller().window()));
    ASSERT_TRUE(processEventsUntil([&] { return desk.session().frontApplication() == virtualmac::selfAppID; }));

    QTest::mouseClick(desk.program->menuBarStrip(), Qt::LeftButton, {}, desk.ownItem());
    ASSERT_TRUE(processEventsUntil([&] { return desk.panelShown(); }));
    // It takes the keyboard, as a click on the item gives it, and Escape closes it.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == desk.drawer().panel(); }));
    EXPECT_EQ(desk.session().frontApplication(), virtualmac::selfAppID);
    QTest::keyClick(desk.drawer().panel(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !desk.panelShown(); }));
    QTest::qWait(300);
    EXPECT_EQ(desk.session().frontApplication(), virtualmac::selfAppID);
    EXPECT_TRUE(desk.controller().window()->isActiveWindow());
}

}  // namespace
}  // namespace lilanbao
