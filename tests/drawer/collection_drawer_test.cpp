/*
 * Feeds a drawer of icon cells with items, groups, owners of helper bundles, a count of new
 * arrivals and a width, all through one update call, and reads the tabs, the model and the cells
 * back. The selected tab, the pool of cells and the icons already drawn live on between updates,
 * so several tests update one drawer repeatedly and check what was kept, hidden or redrawn. The
 * drawer itself is never shown here, which is why visibility is asked relative to it. The focus
 * ring and the rebuilt menu are tested with real windows, focus and input.
 */
#include "drawer/collection_drawer.h"

#include "drawer/tray_icon_button.h"
#include "support/contrast.h"
#include "support/items.h"

#include "drawer/local_menu_popup.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::keysOf;
using testing::scanned;

// Bundles are the prefix plus a number from 0, and each call makes new objects. Two calls with the
// same arguments therefore give equal content at different addresses, which the redraw test relies
// on.
std::vector<BarItemPtr> itemsNamed(int count, const std::string& prefix = "com.app")
{
    std::vector<BarItemPtr> items;
    for (int i = 0; i < count; ++i)
        items.push_back(scanned(prefix + std::to_string(i)));
    return items;
}

QStringList tabLabels(const CollectionDrawer& drawer)
{
    QStringList labels;
    for (int i = 0; i < drawer.tabs()->count(); ++i)
        labels << drawer.tabs()->tabText(i);
    return labels;
}

TEST(collection_drawer, without_groups_there_is_one_tab)
{
    CollectionDrawer drawer;
    drawer.update(itemsNamed(2), {}, {}, 0, 420);
    EXPECT_EQ(tabLabels(drawer), QStringList{"全部"});
    EXPECT_EQ(drawer.model().filterID(), "");
    EXPECT_EQ(drawer.model().displayed().size(), 2u);
}

TEST(collection_drawer, a_group_tab_shows_its_items_and_reports_clicks)
{
    CollectionDrawer drawer;
    std::vector<std::pair<std::string, QWidget*>> opened;
    // The signal carries the clicked button along with the item, so both are recorded and
    // compared.
    QObject::connect(&drawer, &CollectionDrawer::openRequested,
                     [&](const BarItemPtr& item, QWidget* button) { opened.emplace_back(item->key, button); });

    auto items = itemsNamed(5);
    // com.app1 and com.app3 are members directly. com.helper is not: the map given to update()
    // leads from it to "owner", and "owner" is in "G". That makes three icons in the group.
    CollectionOrganization organization{{{"G", "连接"}}, {{"com.app1", "G"}, {"com.app3", "G"}, {"owner", "G"}}};
    items.push_back(scanned("com.helper"));
    drawer.update(items, organization, {{"com.helper", "owner"}}, 0, 420);
    EXPECT_EQ(tabLabels(drawer), (QStringList{"全部", "连接", "未分组"}));

    drawer.tabs()->setCurrentIndex(1);
    EXPECT_EQ(drawer.model().filterID(), "G");
    EXPECT_EQ(keysOf(drawer.model().displayed()), (std::vector<std::string>{"com.app1|item|0", "com.app3|item|0", "com.helper|item|0"}))
        << "a bundle owned by an added application takes the application's group";
    EXPECT_EQ(drawer.sizeHint().height(), 146);
    EXPECT_EQ(drawer.summary()->text(), "3 个图标");

    // Cell numbers count the icons displayed in the current tab. Cell 1 is therefore com.app3
    // here, although item 1 of the full list is com.app1.
    drawer.cellButton(1)->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, "com.app3|item|0");
    EXPECT_EQ(opened[0].second, drawer.cellButton(1));
    EXPECT_EQ(drawer.cellButton(1)->toolTip(), "com.app3 · item");
    EXPECT_EQ(drawer.cellButton(1)->accessibleName(), "打开 com.app3");

    drawer.tabs()->setCurrentIndex(2);
    EXPECT_EQ(keysOf(drawer.model().displayed()), (std::vector<std::string>{"com.app0|item|0", "com.app2|item|0", "com.app4|item|0"}));

    // The selected group is deleted: back to "全部".
    drawer.tabs()->setCurrentIndex(1);
    // Without its only group the drawer also drops the tab for ungrouped icons, leaving a single
    // tab, and the selection has to move there by itself.
    organization.removeGroup("G");
    drawer.update(items, organization, {{"com.helper", "owner"}}, 0, 420);
    EXPECT_EQ(drawer.model().filterID(), "");
    EXPECT_EQ(drawer.tabs()->currentIndex(), 0);
    EXPECT_EQ(tabLabels(drawer), QStringList{"全部"});
}

TEST(collection_drawer, geometry_of_a_full_drawer)
{
    CollectionDrawer drawer;
    // 48 icons in 6 columns make 8 rows, and a grid height of 512 is 64 for each. The drawer asks
    // for a height of only 284, so its own height does not follow that of the grid.
    drawer.update(itemsNamed(48), {}, {}, 0, 420);
    EXPECT_EQ(drawer.model().columns(), 6);
    EXPECT_EQ(drawer.model().gridHeight(), 512);
    EXPECT_EQ(drawer.sizeHint(), QSize(420, 284));
}

// A name is cut to its label, two points narrower than the cell: whole when it fits, with an
// ellipsis and within the label when it does not.
TEST(collection_drawer, names_are_elided_to_the_width_of_their_label)
{
    CollectionDrawer drawer;
    std::vector<BarItemPtr> items;
    for (const auto& [bundle, name] : {std::pair{"com.z", "Zed"}, std::pair{"com.long", "A Very Long Application Name Indeed"}}) {
        // The scanned item is copied before its owner is set, because the drawer is given finished
        // items and does not expect them to change afterwards.
        auto item = std::make_shared<BarItem>(*scanned(bundle));
        item->owner = name;
        items.push_back(item);
    }
    drawer.update(items, {}, {}, 0, 240);
    drawer.resize(drawer.sizeHint());
    const auto labels = [&] {
        std::vector<const QLabel*> found;
        // The drawer is not on screen, so isVisibleTo() asks whether a label would show if the
        // drawer did. Together with the height of 17 this picks out the name labels from the
        // drawer's other labels and from pooled cells that are hidden.
        for (const QLabel* label : drawer.findChildren<QLabel*>())
            if (label->isVisibleTo(&drawer) && label->geometry().height() == 17)
                found.push_back(label);
        return found;
    }();
    ASSERT_EQ(labels.size(), 2u);
    for (const QLabel* label : labels) {
        EXPECT_EQ(label->width(), label->parentWidget()->width() - 2) << "two points narrower than its cell";
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    }
    // The test does not depend on the order in which findChildren() returns the two labels: it
    // finds out which one is "Zed" and takes the other as the long name.
    const bool firstIsZed = labels[0]->text() == QStringLiteral("Zed");
    const QLabel* longName = firstIsZed ? labels[1] : labels[0];
    EXPECT_TRUE(firstIsZed || labels[1]->text() == QStringLiteral("Zed"));
    EXPECT_TRUE(longName->text().endsWith(QChar(0x2026))) << longName->text().toStdString();
    EXPECT_GT(longName->fontMetrics().horizontalAdvance(longName->text()), 60) << "the whole label is used, not a fixed 60";
}

// A name cut to its label is whole in the label's tool tip and in what a screen reader reads.
TEST(collection_drawer, a_cut_name_is_whole_in_its_tool_tip_and_accessible_name)
{
    CollectionDrawer drawer;
    auto item = std::make_shared<BarItem>(*scanned("com.dropdeck"));
    item->owner = "Dropdeck Helper for Shelves";
    // At the smallest width the drawer accepts, 240, this name is too long for its cell. The
    // ASSERT on the ellipsis below confirms it, since a name that fits would prove nothing.
    drawer.update({item}, {}, {}, 0, 240);
    drawer.resize(drawer.sizeHint());
    const QLabel* label = drawer.cellLabel(0);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), "Dropdeck Helper for Shelves");
    EXPECT_EQ(label->accessibleName(), "Dropdeck Helper for Shelves");
    EXPECT_EQ(drawer.cellButton(0)->accessibleName(), "打开 Dropdeck Helper for Shelves");
}

// Two icons of one application are told apart by their titles, and by their order when the
// titles are the same; an application's only icon is named by the application alone.
TEST(collection_drawer, icons_of_one_application_have_names_of_their_own)
{
    CollectionDrawer drawer;
    std::vector<BarItemPtr> items;
    for (const auto& [identifier, title] : {std::pair{"down", "↓ 1.2 MB/s"}, std::pair{"up", "↑ 12 KB/s"}, std::pair{"a", "状态"},
                                            std::pair{"b", "状态"}, std::pair{"only", "Solo"}}) {
        // Four of the items share the bundle com.netpulse and differ by identifier; the fifth is
        // alone in com.solo.
        auto item = std::make_shared<BarItem>(*scanned(std::string(identifier) == "only" ? "com.solo" : "com.netpulse", identifier));
        item->owner = std::string(identifier) == "only" ? "Solo" : "NetPulse";
        item->title = title;
        items.push_back(item);
    }
    drawer.update(items, {}, {}, 0, 420);
    QStringList names;
    for (std::size_t i = 0; i < items.size(); ++i)
        names << drawer.cellButton(i)->accessibleName();
    // The two speeds have different titles, so the title is enough. Both items called "状态" get a
    // number in their order of appearance. "Solo" has a title as well, but being its application's
    // only icon it goes by the application's name.
    EXPECT_EQ(names,
              (QStringList{"打开 NetPulse · ↓ 1.2 MB/s", "打开 NetPulse · ↑ 12 KB/s", "打开 NetPulse · 状态（1）",
                           "打开 NetPulse · 状态（2）", "打开 Solo"}));
}

// The focus ring of an icon stays visible on an icon of the ring's own colour: something of at
// least 3:1 against the ring parts it from the icon, in both appearances.
TEST(tray_icon_button, the_focus_ring_is_parted_from_an_icon_of_its_colour)
{
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xEB, 0xEB, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x26, 0x26, 0x29));
    dark.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    // The application's own palette is the first appearance and the dark one the second. Window,
    // text, base and highlight colours are replaced together, as the ring is judged against its
    // surroundings.
    for (const QPalette& palette : {QApplication::palette(), dark}) {
        const QColor accent = palette.color(QPalette::Highlight);
        SCOPED_TRACE(accent.name().toStdString());
        QWidget window;
        window.setPalette(palette);
        auto* button = new TrayIconButton(&window);
        button->setGeometry(10, 10, 36, 36);
        QPixmap icon(32, 32);
        // The icon is a plain square in the highlight colour. Ring and icon thus look the same,
        // and only what lies between them can part them.
        icon.fill(accent);
        button->setIcon(QIcon(icon));
        // Qt's styles treat focus as coming from the keyboard when the window has this attribute.
        // Setting it, together with the tab reason below, makes the button look as it does for a
        // person using the Tab key.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage image = button->grab().toImage();
        // The picture is examined along one horizontal line at half height, from the left edge
        // inward. In an image 36 wide the 32 wide icon begins at (36 - 32) / 2 = 2.
        const int y = image.height() / 2;
        const int iconLeft = (image.width() - 32) / 2;
        // Inward from the ring's first pixel of full colour to the icon's inside.
        int x = 0;
        // A ratio of 1 means the same colour, so the walk stops at the first pixel that is nearly
        // the accent. Getting as far as iconLeft means no ring was found, because from there on
        // the accent belongs to the icon.
        while (x < iconLeft && testing::contrastRatio(image.pixelColor(x, y), accent) > 1.1)
            ++x;
        ASSERT_LT(x, iconLeft) << "the ring is drawn";
        // Starts at 1, the lowest contrast ratio there is, and keeps the highest value found
        // between the ring and the icon's second pixel.
        double parting = 1;
        for (; x < iconLeft + 2; ++x)
            parting = std::max(parting, testing::contrastRatio(image.pixelColor(x, y), accent));
        EXPECT_GE(parting, 3.0);
    }
}

TEST(collection_drawer, width_is_clamped_and_decides_the_columns)
{
    // Each case is the width given, the width used and the columns. 100 is raised to 240 and 2000
    // lowered to 420, while 344 and 376 pass unchanged and both hold 5 columns, so extra width
    // does not add one right away.
    const std::vector<std::tuple<double, double, int>> cases = {{100, 240, 3}, {2000, 420, 6}, {344, 344, 5}, {376, 376, 5}};
    for (const auto& [given, width, columns] : cases) {
        CollectionDrawer drawer;
        drawer.update(itemsNamed(1), {}, {}, 0, given);
        EXPECT_EQ(drawer.model().targetWidth(), width) << given;
        EXPECT_EQ(drawer.model().columns(), columns) << given;
    }
}

TEST(collection_drawer, empty_states_summary_and_arrivals)
{
    CollectionDrawer drawer;
    drawer.update({}, {}, {}, 0, 420);
    EXPECT_EQ(drawer.emptyLabel()->text(), "还没有收纳图标");
    EXPECT_FALSE(drawer.emptyLabel()->isHidden());
    EXPECT_EQ(drawer.summary()->text(), "0 个图标");
    EXPECT_EQ(drawer.sizeHint().height(), 146);
    EXPECT_TRUE(drawer.arrivals()->isHidden());

    // The group has no members, so its tab is empty although the drawer has two icons. That calls
    // for a different text from the one for a drawer with nothing in it.
    CollectionOrganization organization{{{"G", "空组"}}, {}};
    drawer.update(itemsNamed(2), organization, {}, 3, 420);
    drawer.tabs()->setCurrentIndex(1);
    EXPECT_EQ(drawer.emptyLabel()->text(), "这个分组还没有图标");
    EXPECT_FALSE(drawer.arrivals()->isHidden());
    EXPECT_EQ(drawer.arrivals()->text(), "待整理 3");
}

TEST(collection_drawer, identical_updates_redraw_once)
{
    CollectionDrawer drawer;
    int sizeChanges = 0;
    QObject::connect(&drawer, &CollectionDrawer::sizeChanged, [&](QSize) { ++sizeChanges; });
    // Counted from here, so a redraw made while the drawer was constructed does not matter.
    const int before = drawer.redraws();
    drawer.update(itemsNamed(7), {}, {}, 0, 420);
    // These are seven new objects with the same content as before. Neither a redraw nor a size
    // change may follow, so the comparison has to look into the items and not at their addresses.
    drawer.update(itemsNamed(7), {}, {}, 0, 420);
    EXPECT_EQ(drawer.redraws(), before + 1);
    EXPECT_EQ(sizeChanges, 1);

    // A changed owner is visible: it redraws.
    auto renamed = itemsNamed(7);
    auto changed = std::make_shared<BarItem>(*renamed[3]);
    changed->owner = "新名字";
    renamed[3] = changed;
    drawer.update(renamed, {}, {}, 0, 420);
    EXPECT_EQ(drawer.redraws(), before + 2);
}

// An icon is drawn once: a redraw for the next scan draws only the cells whose icon changed, and
// a new painter draws them all again.
TEST(collection_drawer, a_redraw_draws_only_the_icons_that_changed)
{
    // An image without content is enough, because the painter below ignores it. The four icons
    // differ only in being separate objects.
    struct Image final : Icon::Image {};
    const auto withIcon = [](const std::string& bundle, const Icon& icon, const std::string& title = "item") {
        auto item = std::make_shared<BarItem>(*scanned(bundle));
        item->icon = icon;
        item->title = title;
        return BarItemPtr(item);
    };
    std::vector<Icon> icons;
    for (int i = 0; i < 4; ++i)
        icons.emplace_back(std::make_shared<Image>());
    int drawn = 0;
    // Counts its calls and gives each pixmap another hue, 40 degrees further on, so that
    // neighbouring draws do not look alike.
    const auto painter = [&drawn](const Icon&, int size) {
        ++drawn;
        QPixmap pixmap(size, size);
        pixmap.fill(QColor::fromHsv((drawn * 40) % 360, 200, 200));
        return pixmap;
    };
    CollectionDrawer drawer;
    drawer.setIconPainter(painter);
    // Builds a scan of three items in which only the first title and the second icon can vary; the
    // third is the same every time.
    const auto bar = [&](const std::string& title, const Icon& second) {
        return std::vector<BarItemPtr>{withIcon("com.a", icons[0], title), withIcon("com.b", second), withIcon("com.c", icons[2])};
    };
    drawer.update(bar("one", icons[1]), {}, {}, 0, 420);
    EXPECT_EQ(drawn, 3);

    // The next scan's items are new objects with the same icons; only the title changed.
    drawer.update(bar("two", icons[1]), {}, {}, 0, 420);
    EXPECT_EQ(drawn, 3) << "no icon drawn again";
    EXPECT_EQ(drawer.cellButton(0)->toolTip(), "com.a · two") << "what changed is shown";

    // The key identifies the pixmap behind the button's icon, so a different key later shows that
    // the new drawing reached the button and was not merely counted.
    const qint64 before = drawer.cellButton(1)->icon().cacheKey();
    drawer.update(bar("two", icons[3]), {}, {}, 0, 420);
    EXPECT_EQ(drawn, 4) << "only the icon that changed";
    EXPECT_NE(drawer.cellButton(1)->icon().cacheKey(), before);

    // One item fewer in front: each cell that now shows another icon draws it.
    drawer.update({withIcon("com.b", icons[3]), withIcon("com.c", icons[2])}, {}, {}, 0, 420);
    // The cells held icons 0, 3 and 2 and now need 3 and 2. Both remaining cells show something
    // new, which adds 2 to the 4 so far: what was drawn is remembered by cell and not by icon.
    EXPECT_EQ(drawn, 6);

    // Even the same function set again counts as a new painter. What was drawn before is dropped
    // and all three cells are drawn, 6 + 3 = 9.
    drawer.setIconPainter(painter);
    drawer.update(bar("three", icons[1]), {}, {}, 0, 420);
    EXPECT_EQ(drawn, 9) << "a new painter draws every icon";
}

TEST(collection_drawer, alternating_updates_reuse_the_cell_pool)
{
    CollectionDrawer drawer;
    // The sizes include an empty drawer, the largest number and steps both up and down. Prefixes
    // change in a cycle of 3 against the 4 sizes, so a size comes back with other names and stale
    // cells would be noticed.
    const int sizes[] = {0, 16, 48, 23};
    for (int round = 0; round < 1000; ++round) {
        const auto items = itemsNamed(sizes[round % 4], "r" + std::to_string(round % 3) + ".");
        drawer.update(items, {}, {}, 0, 420);
        ASSERT_EQ(keysOf(drawer.model().displayed()), keysOf(items)) << round;
        // 48 is the largest number ever shown, so the pool may grow that far and no further,
        // however many rounds follow.
        ASSERT_LE(drawer.cellCount(), 48u);
        ASSERT_LE(drawer.sizeHint().height(), 284);
        // Cells beyond the items of this round stay in the pool but have to be hidden, or icons of
        // an earlier, longer round would remain visible.
        for (std::size_t i = 0; i < drawer.cellCount(); ++i)
            ASSERT_EQ(drawer.cellLabel(i)->parentWidget()->isHidden(), i >= items.size()) << round << " cell " << i;
    }
}

TEST(collection_drawer, clicks_outside_the_displayed_items_are_ignored)
{
    CollectionDrawer drawer;
    int opened = 0;
    QObject::connect(&drawer, &CollectionDrawer::openRequested, [&](const BarItemPtr&, QWidget*) { ++opened; });
    drawer.update(itemsNamed(5), {}, {}, 0, 420);
    // The drawer goes from five icons to two, so index 4 was valid a moment ago. Its cell may
    // still exist, and opening has to be checked against the items displayed now.
    drawer.update(itemsNamed(2), {}, {}, 0, 420);
    drawer.openItem(4, nullptr);
    drawer.openItem(-1, nullptr);
    EXPECT_EQ(opened, 0);
    // Index 1 is the last valid one here and shows that the signal is connected, so the zero above
    // comes from the check and not from a missing connection.
    drawer.openItem(1, nullptr);
    EXPECT_EQ(opened, 1);
}

// A rebuilt menu is chosen from with the mouse, as a person does; disabled entries and
// submenu titles choose nothing.
TEST(local_menu_popup, the_entry_clicked_with_the_mouse_is_returned)
{
    // An entry's number is what choosing it returns: 1 for "打开" and 3 for "退出". "不可用" has the
    // number 2 but is disabled, so 2 must never come back.
    LocalMenu submenu;
    submenu.items.push_back({"深处", false, true, false, 9, nullptr});
    LocalMenu menu;
    menu.items.push_back({"打开", false, true, false, 1, nullptr});
    menu.items.push_back(LocalMenuItem::makeSeparator());
    menu.items.push_back({"不可用", false, false, false, 2, nullptr});
    menu.items.push_back({"更多", false, true, false, 0, std::make_shared<const LocalMenu>(submenu)});
    menu.items.push_back({"退出", false, true, false, 3, nullptr});

    struct Case {
        QString click;
        std::optional<int> chosen;
    };
    for (const Case& c : std::vector<Case>{{"退出", 3}, {"打开", 1}, {"不可用", std::nullopt}}) {
        // popUpLocalMenu() returns only when the menu has closed, so the click is queued
        // beforehand and runs while the menu is open. Capturing by reference is fine, as the call
        // below does not return before the timer has fired.
        QTimer::singleShot(0, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(popup);
            for (QAction* action : popup->actions())
                if (action->text() == c.click)
                    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
            // A click on a disabled entry leaves the menu open: close it as Escape would.
            if (QApplication::activePopupWidget() == popup)
                QTest::keyClick(popup, Qt::Key_Escape);
        });
        // An empty result means that nothing was chosen, which is what closing the menu with
        // Escape after clicking the disabled entry has to give.
        EXPECT_EQ(popUpLocalMenu(menu, QPoint(100, 100)), c.chosen) << c.click.toStdString();
    }
}

}  // namespace
}  // namespace lilanbao
