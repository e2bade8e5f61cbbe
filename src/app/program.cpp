#include "app/program.h"

#include "platform/virtualmac/view/hot_key_reporter.h"
#include "platform/virtualmac/view/local_click_reporter.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"

#include <QApplication>

namespace lilanbao {

Program::Program(const std::filesystem::path& home)
    : mac_(home, dispatch_)
    , fileSystem_(home)
    , statusBar_(mac_.session())
    , eventMonitors_(mac_.session())
    , platform_{mac_.accessibility(), mac_.workspace(),   bundles_,   fileSystem_, mac_.systemInfo(), mac_.preferences(), mac_.bookmarks(),
                mac_.displays(),      mac_.inputEvents(), statusBar_, hotKeys_,    dispatch_,         dialogs_,           eventMonitors_}
    , controller_(std::make_unique<AppController>(platform_))
{
    mac_.startWatching();
    controller_->setIconPainter(&virtualmac::paintVirtualIcon);
}

Program::~Program()
{
    stopBackgroundWork();
    if (clickReporter_)
        QApplication::instance()->removeEventFilter(clickReporter_.get());
    if (hotKeyReporter_)
        QApplication::instance()->removeEventFilter(hotKeyReporter_.get());
    clickReporter_.reset();
    hotKeyReporter_.reset();
    strip_.reset();
    controller_.reset();
}

void Program::showMenuBarStrip()
{
    strip_ = std::make_unique<virtualmac::MenuBarStrip>(mac_, statusBar_);
    strip_->setOwnMainMenu([this] { return controller_ ? controller_->mainMenu() : nullptr; });
    strip_->show();
    clickReporter_ = std::make_unique<virtualmac::LocalClickReporter>(mac_.session(), strip_.get());
    QApplication::instance()->installEventFilter(clickReporter_.get());
    hotKeyReporter_ = std::make_unique<virtualmac::HotKeyReporter>(hotKeys_);
    QApplication::instance()->installEventFilter(hotKeyReporter_.get());
}

void Program::stopBackgroundWork()
{
    dispatch_.stop();
}

}  // namespace lilanbao
