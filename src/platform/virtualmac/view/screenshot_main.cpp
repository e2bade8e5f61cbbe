// Renders what a person sees of the program on the virtual Mac to PNG files, without a display:
// the menu bar strip with the default scenario, and the drawer panel with 0, 7 and 30 icons.
// Usage: virtual-mac-screenshot <output folder>
#include "drawer/collection_drawer.h"
#include "drawer/drawer_panel.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"
#include "platform/virtualmac/virtual_icon.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_status_bar.h"
#include "platform/virtualtime/virtual_time_dispatch.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace lilanbao;

// Items like the drawer would get them: the default scenario's applications, numbered past the end.
std::vector<BarItemPtr> collectedItems(int count)
{
    // Held in a local for the whole function, because apps points into its applications.
    const auto scenario = virtualmac::defaultScenario();
    std::vector<const virtualmac::ScenarioApplication*> apps;
    // Keeps applications that have status items and a bundle identifier outside com.apple.
    for (const auto& app : scenario.applications)
        if (!app.items.empty() && app.bundleIdentifier && !app.bundleIdentifier->starts_with("com.apple."))
            apps.push_back(&app);
    std::vector<BarItemPtr> items;
    for (int i = 0; i < count; ++i) {
        // Wraps around when more items are wanted than there are applications, so at least one
        // must have passed the filter.
        const auto& app = *apps[static_cast<std::size_t>(i) % apps.size()];
        auto item = std::make_shared<BarItem>();
        // Keeps repeated applications apart in bundle identifier, key and owner. With 5
        // applications, items 0 to 4 get no suffix, item 5 gets " 2" (5 / 5 + 1) and item 12 gets
        // " 3".
        const std::string suffix = i < static_cast<int>(apps.size()) ? "" : " " + std::to_string(static_cast<std::size_t>(i) / apps.size() + 1);
        item->bundleID = *app.bundleIdentifier + suffix;
        item->key = BarItem::scannedKey(item->bundleID, "item", 0);
        item->owner = app.name + suffix;
        item->title = app.name;
        item->icon = Icon(std::make_shared<virtualmac::VirtualIcon>(app.icon));
        items.push_back(item);
    }
    return items;
}

bool saveDrawer(const QString& path, int count)
{
    DrawerPanel panel;
    panel.drawer()->setIconPainter(&virtualmac::paintVirtualIcon);
    panel.drawer()->update(collectedItems(count), {}, {}, count == 7 ? 2 : 0, 420);
    // Asked after update(), so that the panel is sized for the items it now holds.
    const QSize size = panel.drawer()->sizeHint();
    panel.setContentSize(size.width(), size.height());
    return panel.grab().save(path);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform here, so the variable has to be set before this line. The 0 given to
    // setenv keeps a value the caller already chose.
    QApplication application(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    // A fresh folder has no scenario file, so the virtual Mac starts on the default one. Declared
    // before mac, it is removed only after mac's destructor has run.
    QTemporaryDir home;
    VirtualTimeDispatch dispatch;
    virtualmac::VirtualMac mac(home.path().toStdString(), dispatch);
    virtualmac::VirtualStatusBar statusBar(mac.session());
    auto own = statusBar.createStatusItem();
    virtualmac::MenuBarStrip strip(mac, statusBar);
    strip.resize(1512, 24);
    strip.sync();

    bool ok = strip.grab().save(out.filePath("menu-bar-strip.png"));
    for (const int count : {0, 7, 30})
        ok = saveDrawer(out.filePath(QString("drawer-%1.png").arg(count)), count) && ok;
    return ok ? 0 : 1;
}
