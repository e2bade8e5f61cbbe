// The popup button: what keys, the wheel and a screen reader's actions do to its value.
#include "platform/qt/popup_button.h"

#include "support/qt_wait.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

// A shown window with one button holding three options. It starts on index 1, the middle one, so a
// stray step up, a step down, a jump to the first or a jump to the last would each land on another
// index and be noticed.
struct Popup {
    QWidget window;
    // The window is the parent and deletes the button, so the raw pointer needs no delete here.
    PopupButton* button = new PopupButton(&window);
    // Members are built in declaration order, so the spy has to stay below the button it listens
    // to. QComboBox emits activated for a person's choice and not for setCurrentIndex, so the
    // constructor's own call leaves the spy empty.
    QSignalSpy activated{button, &QComboBox::activated};

    Popup()
    {
        button->addItems({QStringLiteral("显示"), QStringLiteral("收纳"), QStringLiteral("隐藏")});
        button->setCurrentIndex(1);
        window.resize(200, 60);
        window.show();
        button->setFocus(Qt::TabFocusReason);
    }
    // Closes a list that a test left open while the button still exists; the members are destroyed
    // after this body.
    ~Popup() { button->hidePopup(); }
    bool open() const { return button->view()->isVisible(); }
    QAccessibleInterface* accessible() const { return QAccessible::queryAccessibleInterface(button); }
};

TEST(popup_button, keys_on_a_closed_popup_open_it_or_pass_on_but_never_change_the_value)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    };
    const Case cases[] = {
        {"Down", Qt::Key_Down, Qt::NoModifier, true},
        {"Up", Qt::Key_Up, Qt::NoModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Alt-Down", Qt::Key_Down, Qt::AltModifier, true},
        {"Home", Qt::Key_Home, Qt::NoModifier, false},
        {"End", Qt::Key_End, Qt::NoModifier, false},
        {"Page Down", Qt::Key_PageDown, Qt::NoModifier, false},
        {"a letter", Qt::Key_Y, Qt::NoModifier, false},
        {"Ctrl-Down", Qt::Key_Down, Qt::ControlModifier, false},
    };
    // A new Popup for each key, so a list opened by one case cannot take the key of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Popup popup;
        QTest::keyClick(popup.button, c.key, c.modifiers);
        EXPECT_EQ(popup.button->currentIndex(), 1);
        EXPECT_TRUE(popup.activated.isEmpty());
        // Opening may need the event loop, so it is waited for, up to two seconds. The value
        // checks above run in both cases: an opening key must not move the index either.
        if (c.opens)
            EXPECT_TRUE(testing::processEventsUntil([&] { return popup.open(); }, 2000));
        else
            EXPECT_FALSE(popup.open());
    }
}

TEST(popup_button, the_wheel_over_a_closed_popup_leaves_its_value_and_goes_to_what_holds_it)
{
    Popup popup;
    // The event takes the position twice, relative to the button and on the screen, so the centre
    // is mapped for the second.
    const QPointF centre = QRectF(popup.button->rect()).center();
    // An angle delta of -120 is one ordinary wheel notch downwards, a step that could take a combo
    // box from index 1 to 2. The pixel delta is left empty, as with a plain mouse wheel.
    QWheelEvent wheel(centre, popup.button->mapToGlobal(centre), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns and leaves the event with the caller, which is why its
    // accepted flag can be read on the next line.
    QApplication::sendEvent(popup.button, &wheel);
    EXPECT_FALSE(wheel.isAccepted()) << "the scroll goes on to the list or window under it";
    EXPECT_EQ(popup.button->currentIndex(), 1);
    EXPECT_TRUE(popup.activated.isEmpty());
}

TEST(popup_button, an_option_is_chosen_in_the_open_list_with_arrows_and_return)
{
    Popup popup;
    QTest::keyClick(popup.button, Qt::Key_Down);
    ASSERT_TRUE(testing::processEventsUntil([&] { return popup.open(); }, 2000));
    // From here the keys go to the list's view rather than the button. This one moves the list's
    // own current row from 1 to 2, and only Return turns that row into the button's value.
    QTest::keyClick(popup.button->view(), Qt::Key_Down);
    EXPECT_EQ(popup.button->currentIndex(), 1) << "moving through the open list chooses nothing yet";
    EXPECT_TRUE(popup.activated.isEmpty());
    QTest::keyClick(popup.button->view(), Qt::Key_Return);
    EXPECT_EQ(popup.button->currentIndex(), 2);
    ASSERT_EQ(popup.activated.size(), 1);
    // The first front() is the first emission, the second its first argument, the chosen index.
    EXPECT_EQ(popup.activated.front().front().toInt(), 2);
}

// A screen reader reads the value from the text interface and the list's selected option, and
// chooses with an option's Toggle.
TEST(popup_button, a_screen_reader_reads_the_value_and_chooses_through_actions)
{
    Popup popup;
    QAccessibleInterface* combo = popup.accessible();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    ASSERT_NE(combo->textInterface(), nullptr);
    // The range 0 to -1 is expected to give the whole text, which is two characters long.
    EXPECT_EQ(combo->textInterface()->text(0, -1), QStringLiteral("收纳"));
    EXPECT_EQ(combo->textInterface()->characterCount(), 2);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("收纳"));

    // Opened and closed on one value, then changed elsewhere: the closed list marks no option (a
    // reader takes the text), the open list marks the value it opens on.
    popup.button->showPopup();
    popup.button->hidePopup();
    // A change from code while the list is closed. It emits no activated, so the spy is still
    // empty when the Toggle further down is waited for.
    popup.button->setCurrentIndex(0);
    EXPECT_EQ(combo->textInterface()->text(0, -1), QStringLiteral("显示")) << "the value follows a change made elsewhere";
    EXPECT_TRUE(popup.button->view()->selectionModel()->selectedIndexes().isEmpty()) << "a stale option is still marked";

    ASSERT_TRUE(combo->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    combo->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(testing::processEventsUntil([&] { return popup.open(); }, 2000));
    EXPECT_TRUE(combo->state().expanded);
    // Row 0 is expected although the list was last open on row 1, so the mark has to be set afresh
    // at each opening.
    const QModelIndexList marked = popup.button->view()->selectionModel()->selectedIndexes();
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(marked.front().row(), 0) << "the open list marks the value it opened on";

    // The combo's first accessible child is the list, whose children are the options; the loop
    // finds the wanted one by name and stops at the first match.
    QAccessibleInterface* list = combo->child(0);
    ASSERT_NE(list, nullptr);
    QAccessibleInterface* hidden = nullptr;
    for (int i = 0; i < list->childCount() && !hidden; ++i)
        if (QAccessibleInterface* option = list->child(i); option && option->text(QAccessible::Name) == QStringLiteral("隐藏"))
            hidden = option;
    ASSERT_NE(hidden, nullptr);
    ASSERT_NE(hidden->actionInterface(), nullptr);
    hidden->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The choice may arrive through the event loop. Once activated has fired, the index, the
    // closed list and the text must all agree without further waiting.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !popup.activated.isEmpty(); }, 2000)) << "the Toggle is the choice";
    EXPECT_EQ(popup.button->currentIndex(), 2);
    EXPECT_EQ(popup.activated.front().front().toInt(), 2);
    EXPECT_FALSE(popup.open()) << "the list closes as after a click";
    EXPECT_EQ(combo->textInterface()->text(0, -1), QStringLiteral("隐藏"));
    EXPECT_TRUE(popup.button->view()->selectionModel()->selectedIndexes().isEmpty());
}

}  // namespace
}  // namespace lilanbao
