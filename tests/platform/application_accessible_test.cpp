// The application as screen readers walk it: its windows and the menus open at the moment.
#include "platform/qt/application_accessible.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(application_accessible, an_open_menu_is_a_child_of_the_application_until_it_closes)
{
    QWidget window;
    window.show();
    QMenu menu;
    menu.addAction(QStringLiteral("关于理栏宝…"));
    ApplicationAccessible application;
    // The menu exists but is not open yet, so this is the count without it. Opening must add
    // exactly one child, at index `windows`, since indexes start at 0.
    const int windows = application.childCount();
    ASSERT_GE(windows, 1);

    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_EQ(application.childCount(), windows + 1);
    QAccessibleInterface* last = application.child(windows);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->object(), &menu);
    EXPECT_EQ(last->role(), QAccessible::PopupMenu);
    EXPECT_EQ(application.indexOfChild(last), windows) << "the parent and its child agree";
    EXPECT_EQ(application.indexOfChild(QAccessible::queryAccessibleInterface(&window)), application.indexOfChild(application.child(0)));
    EXPECT_EQ(application.child(windows + 1), nullptr);

    menu.hide();
    EXPECT_EQ(application.childCount(), windows);
    // Hiding does not destroy the menu, so its interface can still be passed in. It must no longer
    // be found, because only open menus are children.
    EXPECT_EQ(application.indexOfChild(last), -1);
}

}  // namespace
}  // namespace lilanbao
