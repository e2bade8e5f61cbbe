// The settings window: building it, connecting its controls, and its two action menus.
#include "controller/app_controller.h"

#include "controller/key_names.h"

#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace lilanbao {
namespace {

// The entry is the context of its own connection, so the action goes away with the menu. An empty
// action leaves the entry unconnected, and the returned pointer lets a caller set it up further.
QAction* addEntry(QMenu& menu, const QString& title, bool enabled, std::function<void()> action)
{
    QAction* entry = menu.addAction(title);
    entry->setEnabled(enabled);
    if (action)
        QObject::connect(entry, &QAction::triggered, entry, std::move(action));
    return entry;
}

// Pops a menu up 4 points below the button's bottom-left corner; returns once it has closed.
void popUpBelow(QMenu& menu, QWidget* button)
{
    // The point is in the button's own coordinates: for a button 24 high the menu starts 28 below
    // the button's top edge.
    menu.exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

}  // namespace

// Builds the window once; later calls return at once. The order matters: the window is made, the
// features are told of it, the controls are connected, and only then is the profile list loaded.
void AppController::makeWindow()
{
    if (window_)
        return;
    window_ = std::make_unique<SettingsWindow>();
    SettingsWindow& w = *window_;
    status_.setWindow(&w);
    features_->openAtLogin.setWindow(&w);
    features_->profiles.setWindow(&w);
    features_->organizationSheets.setWindow(&w);
    features_->itemList.setWindow(&w);
    features_->collectionSwitches.setWindow(&w);
    // A message set before the window existed is shown now.
    if (!message().isEmpty())
        w.message->setText(message());

    // activated fires for a choice made by the user and not when code sets the index, so filling
    // the list does not switch profiles.
    connect(w.profilePopup, &QComboBox::activated, this, [this](int index) { features_->profiles.profileChanged(index); });
    connect(w.profileActionsButton, &QToolButton::clicked, this, &AppController::showProfileActions);
    // Passing this as the context makes Qt drop the connection when the controller is destroyed,
    // so the bare pointer in the lambda is not used after that.
    connect(w.previewMore, &QPushButton::clicked, this, [this] { features_->drawer.showIconsBeyondPreview(ItemList::previewCount); });
    connect(w.editGroupsButton, &QPushButton::clicked, this, [this] { features_->organizationSheets.editGroupsClicked(); });
    connect(w.arrivalsButton, &QPushButton::clicked, this, [this] { features_->organizationSheets.reviewArrivalsClicked(); });
    connect(w.organizeButton, &QPushButton::clicked, this, &AppController::showOrganizeActions);
    // Names the same key that registerHotKey registers, so the tip follows it.
    w.search->setToolTip(QStringLiteral("在任何位置按 %1 打开搜索").arg(macKeyText(searchHotKey())));
    connect(w.permissionButton, &QToolButton::clicked, this, [this] { features_->collectionSwitches.openPermission(); });
    connect(w.refreshButton, &QToolButton::clicked, this, &AppController::refreshClicked);
    connect(w.enableButton, &QPushButton::clicked, this, [this] { features_->collectionSwitches.enableCollection(); });
    connect(w.collectOverflowButton, &QPushButton::clicked, this, [this] { features_->iconsThatDoNotFit.collect(); });
    connect(w.loginApprovalButton, &QPushButton::clicked, this, [this] { features_->openAtLogin.openLoginItemsSettings(); });
    connect(w.addButton, &QPushButton::clicked, this, [this] { features_->addedApplications.addApplication(); });

    // The main menu belongs to no window; its key equivalents work while this window is shown
    // and no dialog blocks it.
    if (mainMenu_)
        for (QAction* entry : mainMenu_->findChildren<QAction*>())
            if (!entry->shortcut().isEmpty())
                w.addAction(entry);

    // Last, since the profiles feature needs the window it was given above.
    features_->profiles.reloadProfiles();
}

// Made anew each time it is shown, so titles, marks and greyed entries follow the settings of that
// moment. The caller owns the menu, and its entries go with it.
std::unique_ptr<QMenu> AppController::makeProfileActionsMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<AppController> self(this);
    const auto call = [self](void (AppController::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    // Read only while the menu is being built. The handlers capture self alone, so they act on the
    // settings as they are when an entry is chosen.
    const Settings& settings = store_.value();
    addEntry(*menu, QStringLiteral("新建配置…"), true, [self] {
        if (self)
            self->features_->profiles.addProfile();
    });
    // Greyed when one profile is left, so the last one cannot be deleted from this menu.
    addEntry(*menu, QStringLiteral("删除当前配置…"), settings.profiles.size() > 1, [self] {
        if (self)
            self->features_->profiles.deleteProfile();
    });
    menu->addSeparator();
    addEntry(*menu, QStringLiteral("导入配置…"), true, [self] {
        if (self)
            self->features_->configurationFiles.importClicked();
    });
    addEntry(*menu, QStringLiteral("导出配置…"), true, [self] {
        if (self)
            self->features_->configurationFiles.exportClicked();
    });
    menu->addSeparator();
    addEntry(*menu, QStringLiteral("自动切换…"), true, [self] {
        if (self)
            self->features_->organizationSheets.sceneSettingsClicked();
    });
    // Without additions a default configuration stands in, so the code below needs no separate
    // case. The entry for pausing appears only while automatic switching is enabled, and its title
    // names the change it would make.
    const SceneConfiguration scenes = settings.additions ? settings.additions->scenes : SceneConfiguration{};
    if (scenes.enabled)
        addEntry(*menu, scenes.manuallyPaused ? QStringLiteral("恢复自动切换") : QStringLiteral("暂停自动切换"), true, [self] {
            if (self)
                self->features_->sceneSwitching.togglePause();
        });
    menu->addSeparator();
    // Adds an entry with a check mark. addEntry listens to triggered, which setChecked does not
    // emit, so setting the mark here does not run the toggle.
    const auto addOption = [&](const QString& title, bool enabled, bool on, std::function<void()> toggle) {
        QAction* option = addEntry(*menu, title, enabled, std::move(toggle));
        option->setCheckable(true);
        option->setChecked(on);
    };
    // Read once, so the mark and the greying of the entry come from the same answer.
    const LoginItemStatus loginItem = features_->openAtLogin.status();
    // While the system's record cannot be read, neither the mark nor a change would be true.
    addOption(QStringLiteral("登录时打开理栏宝"), loginItem != LoginItemStatus::unreadable, isRegistered(loginItem), [self] {
        if (self)
            self->features_->openAtLogin.toggle();
    });
    // This option and the next are greyed while the settings have no additions.
    addOption(QStringLiteral("悬停时打开收纳栏"), settings.additions.has_value(), features_->drawerOnHover.on(), [self] {
        if (self)
            self->features_->drawerOnHover.toggle();
    });
    addOption(QStringLiteral("在菜单栏滚动时显示收纳图标"), settings.additions.has_value(), features_->temporaryReveals.revealsOnScroll(),
              [self] {
                  if (self)
                      self->features_->temporaryReveals.toggleRevealOnScroll();
              });
    menu->addSeparator();
    // Greyed while a check cannot be started, as the status item's menu does with its own entry.
    addEntry(*menu, QStringLiteral("检查更新…"), features_->programUpdates.canCheckForUpdates(), [self] {
        if (self)
            self->features_->programUpdates.checkForUpdates();
    });
    addEntry(*menu, QStringLiteral("关于理栏宝…"), true, [self] {
        if (self)
            self->features_->programUpdates.showAboutUpdates();
    });
    return menu;
}

// Offers the organizing sheets, and the review of new icons only when some are waiting. Like the
// profile menu it is built for one showing, and its handlers check that the controller still
// exists.
std::unique_ptr<QMenu> AppController::makeOrganizeMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<AppController> self(this);
    addEntry(*menu, QStringLiteral("批量整理…"), true, [self] {
        if (self)
            self->features_->organizationSheets.batchOrganizationClicked();
    });
    addEntry(*menu, QStringLiteral("编辑收纳分组…"), true, [self] {
        if (self)
            self->features_->organizationSheets.editGroupsClicked();
    });
    addEntry(*menu, QStringLiteral("新图标规则…"), true, [self] {
        if (self)
            self->features_->organizationSheets.newIconRulesClicked();
    });
    const Settings& settings = store_.value();
    // Settings without additions count as having nothing pending. With 3 pending, the entry's
    // title carries the number 3 in brackets.
    const std::size_t pending = settings.additions ? settings.additions->catalog.pending.size() : 0;
    if (pending > 0) {
        menu->addSeparator();
        addEntry(*menu, QStringLiteral("整理新图标（") + QString::number(pending) + QStringLiteral("）…"), true, [self] {
            if (self)
                self->features_->organizationSheets.reviewArrivalsClicked();
        });
    }
    return menu;
}

// The menus open once control is back in the event loop: a menu runs a loop of its own, and a
// screen reader's press on the button would otherwise wait for the menu to close.
void AppController::showProfileActions()
{
    // this as the context cancels the call if the controller goes first. The window is checked
    // when the call runs, not at the click, because it may be gone by then.
    QTimer::singleShot(0, this, [this] {
        if (!window_)
            return;
        // The local pointer keeps the menu alive while popUpBelow waits for it to close, and
        // deletes it afterwards.
        const auto menu = makeProfileActionsMenu();
        popUpBelow(*menu, window_->profileActionsButton);
    });
}

void AppController::showOrganizeActions()
{
    // Deferred and checked in the same way as the profile menu.
    QTimer::singleShot(0, this, [this] {
        if (!window_)
            return;
        const auto menu = makeOrganizeMenu();
        popUpBelow(*menu, window_->organizeButton);
    });
}

}  // namespace lilanbao
