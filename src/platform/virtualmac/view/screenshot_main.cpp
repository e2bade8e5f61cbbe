// Renders the virtual Mac's menu bar strip with the default scenario to a PNG, without a display.
// Usage: virtual-mac-screenshot <output.png>
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/virtual_mac.h"
#include "platform/virtualmac/virtual_status_bar.h"
#include "platform/virtualtime/virtual_time_dispatch.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    QTemporaryDir home;
    lilanbao::VirtualTimeDispatch dispatch;
    lilanbao::virtualmac::VirtualMac mac(home.path().toStdString(), dispatch);
    lilanbao::virtualmac::VirtualStatusBar statusBar(mac.session());
    auto own = statusBar.createStatusItem();
    lilanbao::virtualmac::MenuBarStrip strip(mac, statusBar);
    strip.resize(1512, 24);
    strip.sync();
    return strip.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
