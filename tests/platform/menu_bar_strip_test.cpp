// The virtual Mac's menu bar strip, driven with the mouse as a person uses it.
#include "platform/virtualmac/view/menu_bar_strip.h"

#include "platform/qt/keyboard_return.h"
#include "platform/virtualmac/view/local_click_reporter.h"

#include "menubar/scanner.h"
#include "platform/virtualmac/virtual_status_bar.h"
#include "support/test_mac.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(menu_bar_strip, clicks_on_the_programs_item_carry_the_button_and_option)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}));
    virtualmac::VirtualStatusBar bar(mac.session());
    const auto item = bar.createStatusItem();
    std::vector<std::pair<MouseButton, bool>> clicks;
    item->setClickHandler([&](MouseButton button, ModifierFlags modifiers) { clicks.emplace_back(button, modifiers.option); });

    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.resize(1512, 24);
    strip.show();
    strip.sync();
    std::optional<QPoint> own;
    for (const auto& shown : mac.session().menuBar())
        if (shown.own)
            own = strip.itemRect(shown).center().toPoint();
    ASSERT_TRUE(own) << "the program's item is in the strip";

    QTest::mouseClick(&strip, Qt::LeftButton, Qt::AltModifier, *own);
    QTest::mouseClick(&strip, Qt::RightButton, {}, *own);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, *own);
    EXPECT_EQ(
        clicks,
        (std::vector<std::pair<MouseButton, bool>>{{MouseButton::left, true}, {MouseButton::right, false}, {MouseButton::left, false}}));
}

// A wheel over the strip reaches the scroll monitors in accessibility space, in lines, up positive.
TEST(menu_bar_strip, scrolls_over_it_reach_the_scroll_monitors)
{
    testing::TestMac mac(testing::scenarioWith({}));
    virtualmac::VirtualStatusBar bar(mac.session());
    virtualmac::VirtualEventMonitors monitors(mac.session());
    std::vector<std::pair<Point, double>> scrolls;
    const auto monitor = monitors.addScrollMonitor([&](Point location, double lines) { scrolls.emplace_back(location, lines); });
    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.resize(756, 24);  // half the display's width: points are scaled back
    strip.show();
    for (const int delta : {120, -240}) {
        QWheelEvent wheel(QPointF(100, 10), strip.mapToGlobal(QPointF(100, 10)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&strip, &wheel);
    }
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(scrolls[0].first, (Point{200, 10}));
    EXPECT_EQ(scrolls[0].second, 1);
    EXPECT_EQ(scrolls[1].second, -2);
}

// Every press in one of the program's windows reaches the local monitors once, also when a
// control under the pointer takes it (a list row, a button); presses on the strip do not.
TEST(local_click_reporter, reports_each_press_in_the_programs_windows_once)
{
    testing::TestMac mac(testing::scenarioWith({}));
    virtualmac::VirtualStatusBar bar(mac.session());
    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.resize(1512, 24);
    strip.show();
    virtualmac::LocalClickReporter reporter(mac.session(), &strip);
    QApplication::instance()->installEventFilter(&reporter);
    int reported = 0;
    const auto observer = mac.session().addLocalMouseObserver([&](Point) { ++reported; });

    QWidget window;
    window.resize(300, 200);
    auto* list = new QListWidget(&window);
    list->setGeometry(0, 0, 300, 100);
    list->addItems({QStringLiteral("a"), QStringLiteral("b")});
    auto* button = new QPushButton(QStringLiteral("设置"), &window);
    button->setGeometry(0, 120, 100, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Case {
        const char* where;
        QWindow* window;
        QPoint at;
        int reports;
    };
    for (const Case& c : std::vector<Case>{{"a list row", window.windowHandle(), QPoint(20, 10), 1},
                                           {"a button", window.windowHandle(), QPoint(20, 130), 1},
                                           {"empty space", window.windowHandle(), QPoint(250, 180), 1},
                                           {"the strip", strip.windowHandle(), QPoint(700, 12), 0}}) {
        SCOPED_TRACE(c.where);
        reported = 0;
        QTest::mouseClick(c.window, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(reported, c.reports);
    }
    mac.session().removeObserver(observer);
    QApplication::instance()->removeEventFilter(&reporter);
}

// Pointer movements over the strip and in the program's windows reach the pointer monitors in
// screen space (bottom-left origin), once each; moves with a button held (drags) do not, and
// leaving the strip reports the pointer below the menu bar.
TEST(local_click_reporter, pointer_movements_reach_the_pointer_monitors)
{
    testing::TestMac mac(testing::scenarioWith({}));  // a 1512 x 982 display
    virtualmac::VirtualStatusBar bar(mac.session());
    virtualmac::VirtualEventMonitors monitors(mac.session());
    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.setGeometry(0, 0, 756, 24);  // half the display's width: points are scaled back
    strip.show();
    virtualmac::LocalClickReporter reporter(mac.session(), &strip);
    QApplication::instance()->installEventFilter(&reporter);
    std::vector<Point> moves;
    const auto monitor = monitors.addPointerMovedMonitor([&](Point at) { moves.push_back(at); });

    QWidget window;
    window.setGeometry(300, 200, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    moves.clear();
    QTest::mouseMove(strip.windowHandle(), QPoint(100, 10));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (Point{200, 972}));

    moves.clear();
    QTest::mouseMove(window.windowHandle(), QPoint(20, 30));
    ASSERT_EQ(moves.size(), 1u);
    const QPoint global = window.mapToGlobal(QPoint(20, 30));
    EXPECT_EQ(moves[0], (Point{static_cast<double>(global.x()), 982.0 - global.y()}));

    moves.clear();
    QMouseEvent drag(QEvent::MouseMove, QPointF(40, 40), window.mapToGlobal(QPointF(40, 40)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &drag);
    EXPECT_TRUE(moves.empty()) << "a drag is not a resting pointer";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&strip, &leave);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_LT(moves[0].y, 982.0 - 24) << "below the menu bar";
    QApplication::instance()->removeEventFilter(&reporter);
}

// Closes the pop-up menu that `exec` shows next, once it is up, noting its first entry and where
// it opened.
struct MenuWatcher {
    void closeNextMenu()
    {
        QTimer::singleShot(50, [this] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                firstEntry = menu->actions().isEmpty() ? QString() : menu->actions().first()->text();
                openedAt = menu->pos();
                menu->close();
            }
        });
    }
    QString firstEntry;
    QPoint openedAt;
};

// A menu the program opened through accessibility is drawn, not clicked: a click would count as
// the person's and close the program's drawer.
// Found by the latency benchmark: a strip destroyed while it had the focus was told of the focus
// change from inside its own destruction and read its destroyed members.
TEST(menu_bar_strip, a_focused_strip_goes_away_cleanly)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}));
    virtualmac::VirtualStatusBar bar(mac.session());
    auto strip = std::make_unique<virtualmac::MenuBarStrip>(mac.mac, bar);
    strip->resize(1512, 24);
    strip->show();
    strip->activateWindow();
    strip->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(strip.get()));
    ASSERT_TRUE(strip->hasFocus());
    strip.reset();
    mac.session().logEvent("a change after the strip is gone");
    QCoreApplication::processEvents();
}

TEST(menu_bar_strip, a_menu_opened_through_accessibility_is_shown_without_a_click)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}));
    virtualmac::VirtualStatusBar bar(mac.session());
    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.resize(1512, 24);
    strip.show();
    int globalClicks = 0;
    mac.session().addGlobalMouseObserver([&] { ++globalClicks; });

    const auto items = Scanner::scan(mac.services(), std::string("com.a"));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(mac.mac.accessibility().performAction(items[0]->element, "AXPress"), AXError::success);
    mac.dispatch.runUntilIdle();

    MenuWatcher watcher;
    watcher.closeNextMenu();
    strip.sync();
    QTest::qWait(200);
    EXPECT_FALSE(watcher.firstEntry.isEmpty()) << "the open menu was shown";
    mac.dispatch.runUntilIdle();
    EXPECT_EQ(globalClicks, 0);
}

// A strip with the program's item ("理栏宝") and one other application's item.
struct StripBed {
    StripBed()
        : mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}))
        , bar(mac.session())
        , item(bar.createStatusItem())
        , strip(mac.mac, bar)
    {
        (void)item->setSymbol("tray.and.arrow.down", "理栏宝");
        item->setClickHandler([this](MouseButton button, ModifierFlags) { clicks.push_back(button); });
        strip.setGeometry(0, 0, 1512, 24);
        strip.show();
        strip.sync();
    }
    QAccessibleInterface* entryNamed(const QString& name)
    {
        QAccessibleInterface* menuBar = QAccessible::queryAccessibleInterface(&strip);
        for (int i = 0; i < menuBar->childCount(); ++i)
            if (menuBar->child(i)->text(QAccessible::Name) == name)
                return menuBar->child(i);
        return nullptr;
    }
    testing::TestMac mac;
    virtualmac::VirtualStatusBar bar;
    std::unique_ptr<StatusItem> item;
    virtualmac::MenuBarStrip strip;
    std::vector<MouseButton> clicks;
};

// To a screen reader the strip is a menu bar: the gear, the menu titles and every status item in
// view are its menu items, named, found by a hit test, and pressed as a click presses them.
TEST(menu_bar_strip, is_a_menu_bar_to_a_screen_reader)
{
    StripBed bed;
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(&bed.strip);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::MenuBar);
    std::vector<std::string> names;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* entry = bar->child(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->role(), QAccessible::MenuItem);
        EXPECT_EQ(entry->parent()->indexOfChild(entry), i) << "the bar lists what names it as parent";
        names.push_back(entry->text(QAccessible::Name).toStdString());
        const QPoint middle = entry->rect().center();
        EXPECT_EQ(bar->childAt(middle.x(), middle.y()), entry) << names.back();
    }
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front(), "虚拟 Mac") << "the gear";
    EXPECT_EQ(names[1], "访达");
    EXPECT_NE(std::find(names.begin(), names.end(), "a"), names.end()) << "the other application's item";
    QAccessibleInterface* own = bed.entryNamed(QStringLiteral("理栏宝"));
    ASSERT_NE(own, nullptr) << "the program's item, by its accessibility description";

    // The program's item: press is a click, show menu a right click.
    own->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    own->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QTest::qWait(20);
    EXPECT_EQ(bed.clicks, (std::vector<MouseButton>{MouseButton::left, MouseButton::right}));

    // Another application's item opens its menu; the gear opens the session menu.
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("虚拟 Mac")}) {
        SCOPED_TRACE(name.toStdString());
        MenuWatcher watcher;
        watcher.closeNextMenu();
        bed.entryNamed(name)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(200);
        EXPECT_FALSE(watcher.firstEntry.isEmpty()) << "its menu opened";
    }
    EXPECT_TRUE(bed.entryNamed(QStringLiteral("访达"))->state().disabled) << "a title without a menu does nothing";
}

// An entry of another application's menu pressed as a screen reader presses it is chosen, as a
// click on it would be, and the menu closes.
TEST(menu_bar_strip, a_menu_entry_pressed_through_accessibility_is_chosen)
{
    StripBed bed;
    bool pressed = false;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; list && i < list->childCount(); ++i)
            if (QAccessibleInterface* entry = list->child(i); entry->text(QAccessible::Name) == QStringLiteral("退出")) {
                entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                pressed = true;
            }
    });
    bed.entryNamed(QStringLiteral("a"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
    const auto events = bed.mac.session().eventLog();
    EXPECT_NE(std::find(events.begin(), events.end(), "menu entry chosen: a 退出"), events.end());
    EXPECT_EQ(events.back(), "menu closed: a");
}

// The gear menu's 菜单栏间距 shows the two keys as an application starting now reads them, and how
// many running applications still lay out their items with other values.
TEST(menu_bar_strip, the_gear_menu_shows_the_spacing_keys)
{
    StripBed bed;
    auto& preferences = bed.mac.mac.preferences();
    preferences.setCurrentHostGlobalValue("NSStatusItemSpacing", std::int64_t{8});
    ASSERT_TRUE(preferences.synchronizeCurrentHostGlobals());
    ASSERT_TRUE(bed.mac.session().relaunch("a"));
    QStringList shown;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* entry : menu->actions())
            if (entry->text() == QStringLiteral("菜单栏间距") && entry->menu())
                for (QAction* line : entry->menu()->actions())
                    if (!line->isSeparator()) {
                        shown << line->text();
                        EXPECT_FALSE(line->isEnabled()) << "it only tells";
                    }
        menu->close();
    });
    bed.entryNamed(QStringLiteral("虚拟 Mac"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("NSStatusItemSpacing：8"), QStringLiteral("NSStatusItemSelectionPadding：未设置（默认 16）"),
                           QStringLiteral("1 个应用仍按启动时读到的值排列，重新打开或注销后生效")}))
        << "this program still has what it read";
}

// Ctrl-F2 in any window moves the keyboard to the strip; the arrow keys move along it, Return
// opens, Escape gives the keyboard back to the window.
TEST(menu_bar_strip, the_keyboard_reaches_every_entry)
{
    StripBed bed;
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bed.strip));
    EXPECT_TRUE(bed.strip.hasFocus());
    EXPECT_EQ(bed.strip.keyboardEntry(), 0);
    const int count = static_cast<int>(bed.strip.entries().size());
    QTest::keyClick(&bed.strip, Qt::Key_Left);
    EXPECT_EQ(bed.strip.keyboardEntry(), count - 1) << "round from the first to the last";
    QTest::keyClick(&bed.strip, Qt::Key_Home);
    EXPECT_EQ(bed.strip.keyboardEntry(), 0);
    int own = -1;
    for (int i = 0; i < count; ++i)
        if (bed.strip.entries()[static_cast<std::size_t>(i)].name == QStringLiteral("理栏宝"))
            own = i;
    ASSERT_GE(own, 0);
    for (int i = 0; i < own; ++i)
        QTest::keyClick(&bed.strip, Qt::Key_Right);
    EXPECT_EQ(bed.strip.keyboardEntry(), own);
    QTest::keyClick(&bed.strip, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(bed.clicks, std::vector<MouseButton>{MouseButton::left}) << "Return clicks the program's item";

    QTest::keyClick(&bed.strip, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << "the keyboard goes back";
    EXPECT_EQ(bed.strip.keyboardEntry(), -1);
}

// A window the strip opens from the keyboard (the drawer) gives the keyboard back to the strip as it
// closes; the walk goes on from the same entry, and Escape then returns to the window the keyboard
// first came from.
TEST(menu_bar_strip, the_walk_goes_on_after_a_window_it_opened_closes)
{
    StripBed bed;
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget drawer;
    KeyboardReturn::install(drawer);
    bed.item->setClickHandler([&](MouseButton, ModifierFlags) {
        drawer.show();
        drawer.activateWindow();
    });

    QTest::keyClick(&window, Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bed.strip));
    QTest::keyClick(&bed.strip, Qt::Key_End);
    const int own = bed.strip.keyboardEntry();
    ASSERT_EQ(bed.strip.entries()[static_cast<std::size_t>(own)].name, QStringLiteral("理栏宝"));
    QTest::keyClick(&bed.strip, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.isVisible(); })) << "Return clicks the program's item";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&drawer));

    drawer.close();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bed.strip)) << "the drawer hands the keyboard back";
    EXPECT_TRUE(bed.strip.hasFocus());
    EXPECT_EQ(bed.strip.keyboardEntry(), own) << "the walk goes on where it was";
    QTest::keyClick(&bed.strip, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << "Escape still reaches the first window";
    EXPECT_EQ(bed.strip.keyboardEntry(), -1);
}

// The program's main menu stands at the left while one of its windows is front, and opens with
// the mouse; otherwise the Finder's titles do. The gear's menu opens below the strip.
TEST(menu_bar_strip, the_front_programs_menus_and_the_gear_open_below_the_strip)
{
    testing::TestMac mac(testing::scenarioWith({}));
    virtualmac::VirtualStatusBar bar(mac.session());
    virtualmac::MenuBarStrip strip(mac.mac, bar);
    QMenuBar mainMenu;
    mainMenu.addMenu(QStringLiteral("理栏宝"))->addAction(QStringLiteral("退出理栏宝"));
    mainMenu.addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("关闭窗口"));
    strip.setOwnMainMenu([&] { return &mainMenu; });
    strip.setGeometry(0, 0, 1512, 24);
    strip.show();

    const auto titles = [&] {
        std::vector<std::string> texts;
        for (const auto& title : strip.menuTitles())
            texts.push_back(title.title.toStdString());
        return texts;
    };
    EXPECT_EQ(titles().front(), "访达") << "nothing of the program is front";

    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    EXPECT_TRUE(strip.programFront());
    EXPECT_EQ(titles(), (std::vector<std::string>{"理栏宝", "文件"}));

    MenuWatcher watcher;
    watcher.closeNextMenu();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.menuTitles()[1].area.center());
    EXPECT_EQ(watcher.firstEntry, QStringLiteral("关闭窗口"));
    EXPECT_GE(watcher.openedAt.y(), strip.mapToGlobal(QPoint(0, strip.height())).y());

    MenuWatcher gear;
    gear.closeNextMenu();
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(10, 12));
    EXPECT_FALSE(gear.firstEntry.isEmpty());
    EXPECT_GE(gear.openedAt.y(), strip.mapToGlobal(QPoint(0, strip.height())).y()) << "below the strip, not over it";

    window.hide();
    EXPECT_EQ(titles().front(), "访达") << "the program's last window went";
}

}  // namespace
}  // namespace lilanbao
