#include "features/main_menu.h"

#include "features/key_names.h"
#include "features/program_updates.h"
#include "platform/dispatch.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace lilanbao {
namespace {

// Sends a standard editing action to whichever widget has the keyboard focus.
void sendToFirstResponder(const char* slot)
{
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, slot);
}

}  // namespace

MainMenu::MainMenu(Services services, Consequences consequences)
    : services_(services)
    , consequences_(std::move(consequences))
{
}

MainMenu::~MainMenu() = default;

void MainMenu::destroy()
{
    menu_.reset();
}

void MainMenu::build()
{
    menu_ = std::make_unique<QMenuBar>();
    // Each entry names its keys itself, as a Mac does; Qt would write "Ctrl+,".
    const auto add = [this](QMenu* menu, const QString& title, const QKeySequence& keys, std::function<void()> action) {
        QAction* item = menu->addAction(title);
        if (!keys.isEmpty()) {
            item->setText(title + QLatin1Char('\t') + macKeyText(keys));
            item->setShortcut(keys);
            item->setShortcutContext(Qt::ApplicationShortcut);
        }
        QObject::connect(item, &QAction::triggered, menu_.get(), std::move(action));
        return item;
    };

    QMenu* app = menu_->addMenu(QStringLiteral("理栏宝"));
    ProgramUpdates& programUpdates = services_.programUpdates;
    add(app, QStringLiteral("关于理栏宝…"), {}, [&programUpdates] { programUpdates.showAboutUpdates(); });
    QAction* updates = add(app, QStringLiteral("检查更新…"), {}, [&programUpdates] { programUpdates.checkForUpdates(); });
    // Validated whenever the menu opens, like every menu item.
    QObject::connect(app, &QMenu::aboutToShow, updates,
                     [&programUpdates, updates] { updates->setEnabled(programUpdates.canCheckForUpdates()); });
    updates->setEnabled(programUpdates.canCheckForUpdates());
    add(app, QStringLiteral("设置…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), consequences_.showWindow);
    app->addSeparator();
    add(app, QStringLiteral("退出理栏宝"), QKeySequence(Qt::CTRL | Qt::Key_Q), consequences_.quit);

    QMenu* file = menu_->addMenu(QStringLiteral("文件"));
    add(file, QStringLiteral("关闭窗口"), QKeySequence(Qt::CTRL | Qt::Key_W), consequences_.closeWindow);

    QMenu* edit = menu_->addMenu(QStringLiteral("编辑"));
    const auto editing = [edit](const QString& title, const QKeySequence& keys, const char* slot) {
        QAction* item = edit->addAction(title + QLatin1Char('\t') + macKeyText(keys));
        item->setShortcut(keys);
        item->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(item, &QAction::triggered, item, [slot] { sendToFirstResponder(slot); });
    };
    editing(QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    editing(QStringLiteral("重做"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    editing(QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    editing(QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    editing(QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    editing(QStringLiteral("全选"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");

    QMenu* view = menu_->addMenu(QStringLiteral("显示"));
    // The global hot key opens the same search from anywhere; the menu names it beside its own key.
    QAction* search = add(view, QStringLiteral("搜索"), QKeySequence(Qt::CTRL | Qt::Key_F), consequences_.showSearch);
    search->setText(search->text() + QStringLiteral("  全局 ") + macKeyText(searchHotKey()));
    add(view, QStringLiteral("刷新"), QKeySequence(Qt::CTRL | Qt::Key_R), consequences_.refresh);
}

void MainMenu::registerHotKey()
{
    Dispatch& dispatch = services_.dispatch;
    hotKey_ = services_.hotKeys.registerHotKey(searchHotKey(), [this, life = life_.watch(), &dispatch] {
        dispatch.async([this, life] {
            if (life.alive())
                consequences_.showSearch();
        });
    });
}

}  // namespace lilanbao
