/*
 * Builds the settings window, ties its controls to the features that do the work, and makes the
 * two pop-up menus behind its buttons. `makeWindow` hands the window to six features as a plain
 * pointer, and `destroyWindow` takes it back from the same six before the window goes, so the two
 * lists must stay in step. Showing, searching, closing and raising sheets work on that one window
 * and cope with there being none. The menus are built anew for each opening from the store and the
 * features' current state, so no entry has to be updated while a menu is closed.
 */
#include "features/settings_window_feature.h"

#include "features/added_applications.h"
#include "features/collection_switches.h"
#include "features/configuration_files.h"
#include "features/drawer.h"
#include "features/drawer_on_hover.h"
#include "features/icons_that_do_not_fit.h"
#include "features/item_list.h"
#include "features/key_names.h"
#include "features/main_menu.h"
#include "features/menu_bar_scans.h"
#include "features/menu_bar_spacing.h"
#include "features/open_at_login.h"
#include "features/organization_sheets.h"
#include "features/profiles.h"
#include "features/program_updates.h"
#include "features/scene_switching.h"
#include "features/status_reports.h"
#include "features/temporary_reveals.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "settings_window/segmented_control.h"
#include "settings_window/settings_window.h"
#include "visibility/native_visibility.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace lilanbao {
namespace {

// The menu owns the entry, and the entry is also the context of its connection, so the action goes
// when the menu does. The entry is returned so that a caller can add to it, as the checkable
// options do.
QAction* addEntry(QMenu& menu, const QString& title, bool enabled, std::function<void()> action)
{
    QAction* entry = menu.addAction(title);
    entry->setEnabled(enabled);
    // An empty function is left unconnected, because calling one would throw.
    if (action)
        QObject::connect(entry, &QAction::triggered, entry, std::move(action));
    return entry;
}

// Pops a menu up 4 points below the button's bottom-left corner; returns once it has closed.
void popUpBelow(QMenu& menu, QWidget* button)
{
    // `mapToGlobal` takes the button's own coordinates: for a button 24 high the menu opens at y =
    // 28 below its top edge. The button is read before the menu's loop starts, not after.
    menu.exec(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

}  // namespace

SettingsWindowFeature::SettingsWindowFeature(Services services)
    : services_(services)
{
}

SettingsWindowFeature::~SettingsWindowFeature()
{
    // The features are references that this object does not own, so they must still exist here to
    // have their window pointers cleared.
    destroyWindow();
}

void SettingsWindowFeature::makeWindow()
{
    // A second call keeps the window there is; connecting again would run each click twice.
    if (window_)
        return;
    window_ = std::make_unique<SettingsWindow>();
    SettingsWindow& w = *window_;
    // The lambdas below capture `s` by reference, which means the member `services_` and not this
    // local name, so they stay valid after the function returns. `this` as context ends the
    // connections with the feature.
    Services& s = services_;
    s.status.setWindow(&w);
    s.openAtLogin.setWindow(&w);
    s.profiles.setWindow(&w);
    s.organizationSheets.setWindow(&w);
    s.itemList.setWindow(&w);
    s.collectionSwitches.setWindow(&w);
    // A status reported before the window existed is copied over; an empty one leaves the label as
    // the window made it.
    if (!s.status.text().isEmpty())
        w.message->setText(s.status.text());

    // `activated` is sent for a person's choice only, so filling the popup in code does not switch
    // profiles.
    connect(w.profilePopup, &QComboBox::activated, this, [&s](int index) { s.profiles.profileChanged(index); });
    connect(w.profileActionsButton, &QToolButton::clicked, this, &SettingsWindowFeature::showProfileActions);
    connect(w.previewMore, &QPushButton::clicked, this, [&s] { s.drawer.showIconsBeyondPreview(ItemList::previewCount); });
    connect(w.editGroupsButton, &QPushButton::clicked, this, [&s] { s.organizationSheets.editGroupsClicked(); });
    connect(w.arrivalsButton, &QPushButton::clicked, this, [&s] { s.organizationSheets.reviewArrivalsClicked(); });
    connect(w.organizeButton, &QPushButton::clicked, this, &SettingsWindowFeature::showOrganizeActions);
    w.search->setToolTip(QStringLiteral("在任何位置按 %1 打开搜索").arg(macKeyText(MainMenu::searchHotKey())));
    connect(w.permissionButton, &QToolButton::clicked, this, [&s] { s.collectionSwitches.openPermission(); });
    connect(w.refreshButton, &QToolButton::clicked, this, &SettingsWindowFeature::refreshClicked);
    connect(w.enableButton, &QPushButton::clicked, this, [&s] { s.collectionSwitches.enableCollection(); });
    connect(w.collectOverflowButton, &QPushButton::clicked, this, [&s] { s.iconsThatDoNotFit.collect(); });
    connect(w.tightenSpacingButton, &QPushButton::clicked, this, [&s] { s.menuBarSpacing.openSheet(); });
    connect(w.loginApprovalButton, &QPushButton::clicked, this, [&s] { s.openAtLogin.openLoginItemsSettings(); });
    connect(w.addButton, &QPushButton::clicked, this, [&s] { s.addedApplications.addApplication(); });

    // The main menu belongs to no window; its key equivalents work while this window is shown
    // and no dialog blocks it.
    if (QMenuBar* menu = s.mainMenu.menu())
        for (QAction* entry : menu->findChildren<QAction*>())
            if (!entry->shortcut().isEmpty())
                w.addAction(entry);

    // Needs the window given to `profiles` above, since that is where the popup is.
    s.profiles.reloadProfiles();
}

void SettingsWindowFeature::destroyWindow()
{
    if (!window_)
        return;
    // The item list filters the search field's events; a window being destroyed still sends
    // some, and must not reach a list that reads the window.
    Services& s = services_;
    s.itemList.setWindow(nullptr);
    s.status.setWindow(nullptr);
    s.openAtLogin.setWindow(nullptr);
    s.profiles.setWindow(nullptr);
    s.organizationSheets.setWindow(nullptr);
    s.collectionSwitches.setWindow(nullptr);
    // Last, once no feature holds the pointer. `window_` is null afterwards, so `makeWindow` can
    // build a new one.
    window_.reset();
}

bool SettingsWindowFeature::visible() const
{
    return window_ && window_->isVisible();
}

// Does not create the window: before `makeWindow` the program is still activated, and the login
// item and the scan are still refreshed, but nothing is shown.
void SettingsWindowFeature::showWindow()
{
    services_.workspace.activateSelf();
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    services_.openAtLogin.update();
    services_.scans.refresh();
}

void SettingsWindowFeature::showSearch()
{
    services_.drawer.hidePanel();
    // Search covers the whole list, so the tab is set before the filter is applied and before the
    // window appears.
    if (window_)
        window_->sectionFilter->setSelectedSegment(SettingsWindow::allTab);
    services_.itemList.updateFilter();
    showWindow();
    if (window_) {
        window_->search->setFocus();
        // With the old text selected, typing replaces it.
        window_->search->selectAll();
    }
}

void SettingsWindowFeature::closeWindow()
{
    // The About window in front is the window the user means, not the settings window behind it.
    if (services_.programUpdates.closeAboutInFront())
        return;
    // Closing keeps `window_`, so `showWindow` brings the same window back.
    if (visible())
        window_->close();
}

// Unlike the refresh in `showWindow`, one asked for by hand also invalidates the validation, and
// does so before the scan is requested.
void SettingsWindowFeature::refreshClicked()
{
    services_.status.setMessage(QStringLiteral("正在刷新图标…"));
    services_.visibility.invalidateValidation();
    services_.scans.refresh();
}

// The search goes through all descendants, so a sheet opened on another sheet is found too. Hidden
// dialogs and those modal to the whole application are left out. The window's children stay its
// own: use the pointers at once and do not keep them.
std::vector<QDialog*> SettingsWindowFeature::windowSheets() const
{
    std::vector<QDialog*> sheets;
    if (window_)
        for (QDialog* dialog : window_->findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                sheets.push_back(dialog);
    return sheets;
}

// Must come after `showWindow`, which raises the window itself above its sheets.
void SettingsWindowFeature::raiseSheets()
{
    for (QDialog* sheet : windowSheets()) {
        sheet->raise();
        sheet->activateWindow();
    }
}

std::unique_ptr<QMenu> SettingsWindowFeature::makeProfileActionsMenu()
{
    auto menu = std::make_unique<QMenu>();
    // Each entry acts through this feature, which the menu may outlive for a moment.
    QPointer<SettingsWindowFeature> self(this);
    // Wraps an action so that it does nothing once the feature is gone: the `QPointer` turns null
    // by itself, where a captured `this` would dangle.
    const auto guarded = [self](auto action) {
        return [self, action] {
            if (self)
                action(self->services_);
        };
    };
    const Settings& settings = services_.store.value();
    addEntry(*menu, QStringLiteral("新建配置…"), true, guarded([](Services& f) { f.profiles.addProfile(); }));
    // With one profile, 1 > 1 is false and the entry is disabled, as the last profile must stay.
    addEntry(*menu, QStringLiteral("删除当前配置…"), settings.profiles.size() > 1,
             guarded([](Services& f) { f.profiles.deleteProfile(); }));
    menu->addSeparator();
    addEntry(*menu, QStringLiteral("导入配置…"), true, guarded([](Services& f) { f.configurationFiles.importClicked(); }));
    addEntry(*menu, QStringLiteral("导出配置…"), true, guarded([](Services& f) { f.configurationFiles.exportClicked(); }));
    menu->addSeparator();
    addEntry(*menu, QStringLiteral("自动切换…"), true, guarded([](Services& f) { f.organizationSheets.sceneSettingsClicked(); }));
    // Without the newer settings a default configuration stands in, so the test below needs no
    // second check.
    const SceneConfiguration scenes = settings.additions ? settings.additions->scenes : SceneConfiguration{};
    if (scenes.enabled)
        addEntry(*menu, scenes.manuallyPaused ? QStringLiteral("恢复自动切换") : QStringLiteral("暂停自动切换"), true,
                 guarded([](Services& f) { f.sceneSwitching.togglePause(); }));
    menu->addSeparator();
    const auto addOption = [&](const QString& title, bool enabled, bool on, std::function<void()> toggle) {
        QAction* option = addEntry(*menu, title, enabled, std::move(toggle));
        option->setCheckable(true);
        option->setChecked(on);
    };
    // Read once, so that the entry's mark and whether it is enabled come from the same answer.
    const LoginItemStatus loginItem = services_.openAtLogin.status();
    // While the system's record cannot be read, neither the mark nor a change would be true.
    addOption(QStringLiteral("登录时打开理栏宝"), loginItem != LoginItemStatus::unreadable, isRegistered(loginItem),
              guarded([](Services& f) { f.openAtLogin.toggle(); }));
    // This option and the next are kept with the newer settings; while there are none, a toggle
    // could not be saved, so both are disabled.
    addOption(QStringLiteral("悬停时打开收纳栏"), settings.additions.has_value(), services_.drawerOnHover.on(),
              guarded([](Services& f) { f.drawerOnHover.toggle(); }));
    addOption(QStringLiteral("在菜单栏滚动时显示收纳图标"), settings.additions.has_value(), services_.temporaryReveals.revealsOnScroll(),
              guarded([](Services& f) { f.temporaryReveals.toggleRevealOnScroll(); }));
    addEntry(*menu, QStringLiteral("菜单栏间距…"), true, guarded([](Services& f) { f.menuBarSpacing.openSheet(); }));
    menu->addSeparator();
    addEntry(*menu, QStringLiteral("检查更新…"), services_.programUpdates.canCheckForUpdates(),
             guarded([](Services& f) { f.programUpdates.checkForUpdates(); }));
    addEntry(*menu, QStringLiteral("关于理栏宝…"), true, guarded([](Services& f) { f.programUpdates.showAboutUpdates(); }));
    return menu;
}

std::unique_ptr<QMenu> SettingsWindowFeature::makeOrganizeMenu()
{
    auto menu = std::make_unique<QMenu>();
    QPointer<SettingsWindowFeature> self(this);
    const auto guarded = [self](void (OrganizationSheets::*sheet)()) {
        return [self, sheet] {
            if (self)
                (self->services_.organizationSheets.*sheet)();
        };
    };
    addEntry(*menu, QStringLiteral("批量整理…"), true, guarded(&OrganizationSheets::batchOrganizationClicked));
    addEntry(*menu, QStringLiteral("编辑收纳分组…"), true, guarded(&OrganizationSheets::editGroupsClicked));
    addEntry(*menu, QStringLiteral("新图标规则…"), true, guarded(&OrganizationSheets::newIconRulesClicked));
    const Settings& settings = services_.store.value();
    // The count is taken as the menu is built: 3 pending icons add a separator and an entry with
    // （3）, while 0 adds neither.
    const std::size_t pending = settings.additions ? settings.additions->catalog.pending.size() : 0;
    if (pending > 0) {
        menu->addSeparator();
        addEntry(*menu, QStringLiteral("整理新图标（") + QString::number(pending) + QStringLiteral("）…"), true,
                 guarded(&OrganizationSheets::reviewArrivalsClicked));
    }
    return menu;
}

// The menus open once control is back in the event loop: a menu runs a loop of its own, and a
// screen reader's press on the button would otherwise wait for the menu to close.
void SettingsWindowFeature::showProfileActions()
{
    QTimer::singleShot(0, this, [this] {
        // The window can be destroyed between the click and this call; the timer's context covers
        // only the feature itself.
        if (!window_)
            return;
        const auto menu = makeProfileActionsMenu();
        popUpBelow(*menu, window_->profileActionsButton);
    });
}

void SettingsWindowFeature::showOrganizeActions()
{
    QTimer::singleShot(0, this, [this] {
        if (!window_)
            return;
        // The menu lives until `popUpBelow` returns, that is, until it has closed.
        const auto menu = makeOrganizeMenu();
        popUpBelow(*menu, window_->organizeButton);
    });
}

}  // namespace lilanbao
