// Keys a person types on the virtual Mac: the global hot key reaches the program from any window.
#include "app/program.h"

#include "platform/virtualmac/view/hot_key_reporter.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(hot_keys, typed_keys_are_named_as_the_virtual_mac_names_them)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<KeyCombination> expected;
    };
    // Control and Meta both set the first flag, so Ctrl-Shift-Space and Meta-Shift-Space give the
    // same combination, {"Space", true, true, false, false}. Shift sets the second flag and Alt
    // the third. A modifier pressed alone has no key to name and gives nullopt, while a plain
    // Space still counts as a combination.
    const std::vector<Case> cases = {
        {Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, KeyCombination{"Space", true, true, false, false}},
        {Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier, KeyCombination{"Space", true, true, false, false}},
        {Qt::Key_F, Qt::ControlModifier, KeyCombination{"F", true, false, false, false}},
        {Qt::Key_A, Qt::AltModifier, KeyCombination{"A", false, false, true, false}},
        {Qt::Key_Space, Qt::NoModifier, KeyCombination{"Space", false, false, false, false}},
        {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(virtualmac::keyCombinationOf(c.key, c.modifiers), c.expected) << c.key;
}

// Runs the event loop on this thread until the condition holds or about five seconds pass. The
// clock is read only between passes, so a handler that blocks can stretch the limit.
bool processEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition that came true in the last pass counts even when the time is
    // up. The condition therefore runs at least twice and must bear being repeated.
    return done();
}

// Command-Shift-Space is Ctrl-Shift-Space on this keyboard. Typed into the strip or into the
// program's own window, it opens the search on every position.
TEST(hot_keys, the_search_hot_key_works_from_the_strip_and_from_the_settings_window)
{
    for (const bool intoTheStrip : {true, false}) {
        SCOPED_TRACE(intoTheStrip ? "typed into the strip" : "typed into the settings window");
        // Declared before the program, so the folder outlives it and is removed last. Each round
        // starts from an empty home.
        testing::TemporaryFolder home;
        Program program(home.path());
        program.showMenuBarStrip();
        AppController& controller = program.controller();
        controller.applicationDidFinishLaunching(false);
        SettingsWindow& window = *controller.window();
        // With the window closed, the hot key has to show it as well as switch its tab. In the
        // other round it is already visible, and only the change of tab proves that the key
        // arrived.
        if (intoTheStrip)
            controller.features().settingsWindow.closeWindow();
        else
            controller.showWindow();
        // The starting tab must differ from allTab, or the check after the key press would pass
        // without the hot key doing anything.
        ASSERT_EQ(window.sectionFilter->selectedSegment(), SettingsWindow::collectedTab);
        window.search->setText(QString());

        QWidget* target = intoTheStrip ? static_cast<QWidget*>(program.menuBarStrip()) : static_cast<QWidget*>(window.search);
        QTest::keyClick(target, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(
            processEventsUntil([&] { return window.isVisible() && window.sectionFilter->selectedSegment() == SettingsWindow::allTab; }));
        // Asks the window for its own focus child, which is kept even while the window is not the
        // active one.
        EXPECT_EQ(window.focusWidget(), window.search);
        EXPECT_TRUE(window.search->text().isEmpty()) << "the keys went to the hot key, not into the field";
        program.stopBackgroundWork();
        controller.applicationWillTerminate();
    }
}

// ⌘W closes the settings window, and the program stays the front application, as on a Mac: its
// menus stay in the strip, and ⌘, (Ctrl on this keyboard), typed wherever the keyboard now is,
// brings the window back.
TEST(hot_keys, the_settings_key_works_after_the_window_was_closed)
{
    testing::TemporaryFolder home;
    // Written before the program is created, so it starts from an existing profile and not from an
    // empty home.
    testing::writeFile(home.path() / "Library" / "Application Support" / "理栏宝" / "settings.json",
                       testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());
    Program program(home.path());
    program.showMenuBarStrip();
    AppController& controller = program.controller();
    controller.applicationDidFinishLaunching(false);
    controller.showWindow();
    SettingsWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.search, Qt::Key_W, Qt::ControlModifier);
    // The same window object is used again below, so closing must hide it and not delete it.
    ASSERT_TRUE(processEventsUntil([&] { return !window.isVisible(); }));

    EXPECT_TRUE(processEventsUntil([&] { return program.menuBarStrip()->programFront(); })) << "still the front application";
    QWidget* keyboard = nullptr;
    // The condition also stores the window it finds. No window may be active for a moment after
    // the close, so it polls, and the assertion keeps a null pointer from reaching keyClick.
    ASSERT_TRUE(processEventsUntil([&] { return (keyboard = QApplication::activeWindow()) != nullptr; }))
        << "some window still takes the keys";
    QTest::keyClick(keyboard, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] { return window.isVisible(); })) << "the settings window is back";
    program.stopBackgroundWork();
    controller.applicationWillTerminate();
}

// A click anywhere in the program's own windows closes the drawer, also on a row of the settings
// list, which takes the click itself; Escape closes it too.
TEST(drawer_dismissal, a_click_on_a_list_row_or_escape_closes_the_drawer)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "a click on a list row");
        testing::TemporaryFolder home;
        // Past its first run: no first-run sheet blocks the settings window.
        testing::writeFile(home.path() / "Library" / "Application Support" / "理栏宝" / "settings.json",
                           testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());
        Program program(home.path());
        program.showMenuBarStrip();
        AppController& controller = program.controller();
        controller.applicationDidFinishLaunching(false);
        controller.showWindow();
        SettingsWindow& window = *controller.window();
        // The click below goes to the native window at a real position, so the window must be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The segment is set before the signal is sent by hand, so a slot that reads the control
        // already finds allTab.
        window.sectionFilter->setSelectedSegment(SettingsWindow::allTab);
        emit window.sectionFilter->segmentChosen(SettingsWindow::allTab);
        // The click needs a first row to land on, and the table may have no model yet.
        ASSERT_TRUE(processEventsUntil([&] { return window.table->model() && window.table->model()->rowCount() > 0; }));

        controller.features().drawer.showPanel();
        ASSERT_TRUE(
            processEventsUntil([&] { return controller.features().drawer.panel() && controller.features().drawer.panel()->isVisible(); }));
        if (escape) {
            QTest::keyClick(controller.features().drawer.panel(), Qt::Key_Escape);
        } else {
            // The rectangle is in viewport coordinates, but the click needs window coordinates.
            // With the viewport at (10, 80) in the window, a row centre of (50, 12) becomes (60,
            // 92).
            const QRect row = window.table->visualRect(window.table->model()->index(0, 1));
            const QPoint at = window.table->viewport()->mapTo(&window, row.center());
            // Sent to the native window and not to the table, so Qt itself finds the widget under
            // the point, as with a real click.
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        }
        // The panel is read without a null check, so it must still exist after it closes, only
        // hidden.
        EXPECT_TRUE(processEventsUntil([&] { return !controller.features().drawer.panel()->isVisible(); }));
        program.stopBackgroundWork();
        controller.applicationWillTerminate();
    }
}

}  // namespace
}  // namespace lilanbao
