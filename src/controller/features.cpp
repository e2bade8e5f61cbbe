// The composition: every feature is built after what it depends on, in the order of
// `AppController::Features`, and destroyed before it.
#include "controller/app_controller.h"

#include "drawer/local_menu_popup.h"

namespace lilanbao {

// Builds a question rather than an answer: each call of the returned function asks `visibility_`
// again, so a feature that keeps the function for its whole life never works from a stale reply.
// It is static and takes the controller because it is called while the members of `Features` are
// still being initialized.
std::function<bool(std::string_view)> AppController::Features::canManage(AppController& controller)
{
    // The controller is captured by reference, so the function must not outlive it. The features
    // that keep it belong to `features_`, the controller's last member, which is destroyed before
    // `visibility_`.
    return [&controller](std::string_view bundle) { return controller.visibility_.canManage(bundle); };
}

// Both conditions are looked at on each call, the accessibility permission first; without it
// `isAvailable` is not asked at all. A true answer does not mean that the grant for collecting
// icons is held: that is the separate question `hasAccess`, which the organization sheets are
// given next to this one.
std::function<bool()> AppController::Features::canSwitch(AppController& controller)
{
    return [&controller] { return controller.accessibilityTrusted() && controller.visibility_.isAvailable(); };
}

// Each feature gets up to three things: the services and earlier features it uses, questions it
// may ask, and consequences it sets off. What is passed directly must already be built, so its
// member has to be declared earlier in the header; the order there decides, not the order written
// here. Questions and consequences capture `this` and often name features built later, as
// `menuBarScans` does with `drawer`, so no constructor may call one. That is also how two features
// can need each other: `programUpdates` takes `drawer` directly, while `drawer` reaches
// `programUpdates` through callbacks.
AppController::Features::Features(AppController& controller, Platform& platform)
    : menuBarScans({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, platform.displays,
                    controller.store_, controller.visibility_},
                   {.trusted = [&controller] { return controller.accessibilityTrusted(); },
                    .viewShown = [this] { return settingsWindow.visible() || drawer.panelVisible(); },
                    .revealedBundle = [this] { return temporaryReveals.state().allowedBundle(); }},
                   {.scanStarted =
                        [this] {
                            // A list that is already drawn and has icons stays as it is while the
                            // scan runs, and `scanned` redraws it at the end. With no table yet,
                            // or an empty snapshot, there is nothing worth keeping, so the list is
                            // redrawn at once and can show that a scan is in flight.
                            if (!itemList.tableDrawn() || menuBarScans.snapshot().empty())
                                itemList.updateFilter();
                        },
                    .cleared =
                        [this] {
                            // Both views are redrawn here because no `scanned` need follow;
                            // otherwise the list and the panel would go on showing icons the
                            // snapshot no longer holds.
                            itemList.updateFilter();
                            drawer.updatePanel();
                            collectionSwitches.applyNativeVisibility();
                        },
                    .runningRead =
                        [this](const std::vector<RunningApplication>& running) {
                            // One reading of the running applications serves both features, so
                            // they judge the same moment.
                            addedApplications.updateAddedAppOwners(running);
                            menuBarSpacing.noteLaunches(running);
                        },
                    .scanned =
                        [this](const std::vector<BarItemPtr>& scanned) {
                            // Which icons fit is worked out before the rest, because the panel and
                            // the switches are both handed `iconsThatDoNotFit` and would otherwise
                            // act on the previous scan's result. Its own `changed` consequence may
                            // redraw the panel as well, so one scan can redraw it more than once;
                            // the redraw has to bear repeating.
                            iconsThatDoNotFit.update();
                            newIcons.observeNewIcons(scanned);
                            itemList.updateFilter();
                            drawer.updatePanel();
                            // Applied last, from the finished scan. When the switches have
                            // answered, the `applied` consequence redraws the preview and the
                            // panel once more.
                            collectionSwitches.applyNativeVisibility();
                        },
                    .applicationsChanging = [this] { iconsThatDoNotFit.moving(IconsThatDoNotFit::Mover::applications); },
                    .applicationsSettled = [this](bool moved) { iconsThatDoNotFit.settled(IconsThatDoNotFit::Mover::applications, moved); },
                    .switchesAffected = [this] { collectionSwitches.applyNativeVisibility(); },
                    .listAffected = [this] { itemList.updateFilter(); },
                    .firstIconsAwaited = [this](const std::set<std::string>& bundles) { newIcons.scanFirstAddedIcons(bundles); },
                    .adopted =
                        [this] {
                            // A shorter path than a full scan: which icons fit is not worked out
                            // again, and `observeNewIcons` is not called, so icons handed in by
                            // `newIcons` do not go back to it from here.
                            collectionSwitches.applyNativeVisibility();
                            itemList.updateFilter();
                            drawer.updatePanel();
                        },
                    .firstScanStarted = [this] { sceneSwitching.evaluate(); },
                    // The person may allow or remove the login item in the system's settings meanwhile.
                    .checked =
                        [this] {
                            // Asked only while the window can be seen. `start` reads the state
                            // once whatever the window does, so a change made while the window is
                            // closed shows at the first check after it is visible again.
                            if (settingsWindow.visible())
                                openAtLogin.update();
                        }})
    , quitting({platform.dispatch, controller.visibility_, controller.interactions_, controller.status_},
               {.showWindow = [this] { settingsWindow.showWindow(); }, .raiseSheets = [this] { settingsWindow.raiseSheets(); }})
    , profiles({controller.store_, platform.dialogs, controller.dialogHolds_, controller.status_},
               {.changed = [this] { configurationChanged(); }})
    , savedChanges({controller.store_, controller.status_, platform.dialogs, controller.dialogHolds_},
                   {.redraw =
                        [this] {
                            // Only the views are redrawn. Unlike `configurationChanged`, this
                            // neither applies the switches nor starts a scan.
                            profiles.reloadProfiles();
                            itemList.updateFilter();
                            drawer.updatePanel();
                        },
                    .sheetShown = [this] { return organizationSheets.sheetShown(); }})
    , drawerOnHover(platform.dispatch, platform.eventMonitors, savedChanges, controller.status_,
                    HoverOpening::Surroundings{
                        .onStatusItem = [this](Point at) { return drawer.onStatusItem(at); },
                        .onDrawer = [this](Point at) { return drawer.panelVisible() && drawer.panel()->frame().contains(at); },
                        .drawerShown = [this] { return drawer.panelVisible(); },
                        .openDrawer = [this] { drawer.showPanelUnderItem(false); },
                        .closeDrawer = [this] { drawer.hidePanel(); },
                    })
    , sceneSwitching({platform.dispatch, platform.displays, platform.workspace, controller.store_, controller.interactions_, savedChanges},
                     {.switched =
                          [this] {
                              // The switches are applied at once to the icons already known, so
                              // the new scene does not wait for a scan. The refresh then reads the
                              // menu bar again, and its `scanned` consequence applies them a
                              // second time to what it found.
                              collectionSwitches.applyNativeVisibility();
                              menuBarScans.refresh();
                          },
                      // Another main display, or one with a camera housing, lays the icons out
                      // again: which of them fit is looked at anew.
                      .displaysSettled = [this] { menuBarScans.refreshIfDisplayChanged(); }})
    , temporaryReveals(
          {platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, platform.displays, platform.eventMonitors,
           controller.interactions_, savedChanges, controller.status_},
          {.canSwitch = canSwitch(controller)},
          {.cannotReveal = [this] { drawer.togglePanel(); },
           .changed = [this] { itemList.updateFilter(); },
           .applySwitches =
               [this](std::function<void(bool)> completion) { collectionSwitches.applyNativeVisibility(std::move(completion)); },
           .refresh = [this] { menuBarScans.refresh(); }})
    , iconsThatDoNotFit(
          {platform.dispatch, platform.accessibility, platform.systemInfo, platform.workspace, controller.store_, controller.status_,
           menuBarScans.snapshot()},
          {.barAsSet = [this, &controller] { return !temporaryReveals.state().active() && controller.accessibilityTrusted(); },
           .latestScan = [this] { return menuBarScans.generation(); },
           .canManage = canManage(controller)},
          {.changed =
               [this] {
                   // The panel is redrawn whether or not there is a settings window.
                   drawer.updatePanel();
                   // The test is that the window exists, not that it is visible: a window that was
                   // made and then closed still gets the current message.
                   if (settingsWindow.window())
                       collectionSwitches.updateVisibilityMessage();
               },
           .collected =
               [this] {
                   // Unlike `changed` above, this also applies the switches. The status line needs
                   // no call of its own, because drawing the list leads to
                   // `updateVisibilityMessage` through the `drawn` consequence of `itemList`.
                   itemList.updateFilter();
                   drawer.updatePanel();
                   collectionSwitches.applyNativeVisibility();
               }})
    , collectionSwitches({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, controller.store_,
                          controller.visibility_, controller.interactions_, controller.dialogHolds_, controller.status_, temporaryReveals,
                          iconsThatDoNotFit, menuBarScans.snapshot()},
                         {.quitting = [this] { return quitting.terminated(); },
                          .running = [this]() -> const std::vector<RunningApplication>& { return menuBarScans.running(); },
                          .tighterSpacingFits = [this] { return menuBarSpacing.tighterSpacingFits(); }},
                         {.applied =
                              [this] {
                                  // Redraws and nothing more. Applying the switches from here
                                  // would lead back to this callback and could go round without
                                  // end.
                                  itemList.updatePreview();
                                  drawer.updatePanel();
                              },
                          .refresh = [this] { menuBarScans.refresh(); }})
    , openingItems({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, platform.displays,
                    platform.inputEvents, controller.store_, controller.visibility_, iconsThatDoNotFit, temporaryReveals,
                    controller.status_},
                   {.applySwitches =
                        [this](std::function<void(bool)> completion) { collectionSwitches.applyNativeVisibility(std::move(completion)); }})
    , itemList({controller.store_, platform.accessibility, platform.workspace, platform.dialogs, controller.dialogHolds_,
                controller.status_, controller.visibility_, temporaryReveals, openingItems, controller.iconPainter_,
                menuBarScans.snapshot()},
               {.trusted = [&controller] { return controller.accessibilityTrusted(); },
                .scanInFlight = [this] { return menuBarScans.inFlight(); }},
               {.drawn = [this] { collectionSwitches.updateVisibilityMessage(); },
                .changed = [this] { drawer.updatePanel(); },
                .applySwitches = [this] { collectionSwitches.applyNativeVisibility(); },
                .refresh = [this] { menuBarScans.refresh(); },
                .pendingIcons = [this](std::size_t pending) { drawer.setPendingIcons(pending); },
                .addApplication = [this] { addedApplications.addApplication(); },
                .openPermission = [this] { collectionSwitches.openPermission(); }})
    , organizationSheets({platform.dispatch, controller.store_, platform.accessibility, platform.workspace, platform.dialogs,
                          controller.interactions_, savedChanges, sceneSwitching, controller.status_, controller.iconPainter_,
                          menuBarScans.snapshot()},
                         {.canManage = canManage(controller),
                          .canSwitch = canSwitch(controller),
                          .hasAccess = [&controller] { return controller.visibility_.hasAccess(); }},
                         {.showWindow =
                              [this] {
                                  // The panel is put away before the window comes up, so the two
                                  // do not stand open together.
                                  drawer.hidePanel();
                                  settingsWindow.showWindow();
                              },
                          .applySwitches = [this] { collectionSwitches.applyNativeVisibility(); },
                          .askForGrant =
                              [this] {
                                  // A sheet can give its answer after quitting was allowed. From
                                  // then on the switches stay on, and enabling collection would
                                  // ask for the grant and work on them again.
                                  if (!quitting.terminated())
                                      collectionSwitches.enableCollection();
                              }})
    , menuBarSpacing({platform.dispatch, platform.preferences, platform.workspace, platform.fileSystem, platform.accessibility,
                      platform.displays, platform.systemInfo, platform.dialogs, controller.dialogHolds_, controller.visibility_,
                      iconsThatDoNotFit, organizationSheets, controller.status_, controller.iconPainter_, menuBarScans.snapshot()},
                     {.barAsSet = [this, &controller] { return !temporaryReveals.state().active() && controller.accessibilityTrusted(); },
                      .running = [this]() -> const std::vector<RunningApplication>& { return menuBarScans.running(); }},
                     {.changed =
                          [this] {
                              if (settingsWindow.window())
                                  collectionSwitches.updateVisibilityMessage();
                          }})
    , newIcons({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, controller.store_, controller.status_,
                organizationSheets, menuBarScans.snapshot()},
               {.canManage = canManage(controller),
                .canSwitch = canSwitch(controller),
                .running = [this](const std::string& bundle) { return menuBarScans.runningBundleIDs().contains(bundle); }},
               {.adopted = [this](std::vector<BarItemPtr> found) { menuBarScans.adopt(found); }})
    , drawer({platform.dispatch, platform.statusBar, platform.eventMonitors, controller.store_, controller.visibility_, iconsThatDoNotFit,
              openingItems, organizationSheets, temporaryReveals, drawerOnHover, controller.iconPainter_, menuBarScans.snapshot()},
             {.canSwitch = canSwitch(controller),
              .secondsSinceScan = [this, &platform] { return platform.dispatch.uptime() - menuBarScans.lastStart(); },
              .canCheckForUpdates = [this] { return programUpdates.canCheckForUpdates(); }},
             {.showWindow = [this] { settingsWindow.showWindow(); },
              .refresh = [this] { menuBarScans.refresh(); },
              .checkForUpdates = [this] { programUpdates.checkForUpdates(); },
              .showAbout = [this] { programUpdates.showAboutUpdates(); },
              .quit = [this] { quitting.requestQuit(); }})
    , programUpdates({platform.workspace, drawer})
    , openAtLogin(platform.loginItems, controller.store_, controller.status_)
    , addedApplications({controller.store_, platform.bundles, platform.fileSystem, platform.dialogs, platform.workspace,
                         controller.dialogHolds_, controller.status_, menuBarScans.snapshot()},
                        {.canManage = canManage(controller)},
                        {.added =
                             [this](const std::string& bundleID) {
                                 // The list shows the new application before the switches are
                                 // applied and its icons are looked for.
                                 itemList.showAddedApplication(bundleID);
                                 collectionSwitches.applyNativeVisibility();
                                 // The set holds the running applications, not just the one added.
                                 // If the added application is not running it is not in the set,
                                 // and it has no icon to look for yet.
                                 newIcons.scanFirstAddedIcons(menuBarScans.runningBundleIDs());
                             }})
    , configurationFiles(
          {controller.store_, platform.fileSystem, platform.dialogs, platform.workspace, controller.dialogHolds_, controller.status_},
          {.canManage = canManage(controller),
           .addedAppOwners =
               [this](const Settings& settings, const std::vector<RunningApplication>& running) {
                   // The settings come in as a parameter instead of being read from the store, so
                   // owners can be worked out for a configuration that has not been taken over.
                   return addedApplications.addedAppOwners(settings, running);
               }})
    , mainMenu({platform.dispatch, platform.hotKeys, programUpdates},
               {.showWindow = [this] { settingsWindow.showWindow(); },
                .showSearch = [this] { settingsWindow.showSearch(); },
                .closeWindow = [this] { settingsWindow.closeWindow(); },
                .refresh = [this] { settingsWindow.refreshClicked(); },
                .quit = [this] { quitting.requestQuit(); }})
    , settingsWindow({platform.workspace,
                      controller.store_,
                      controller.visibility_,
                      controller.status_,
                      mainMenu,
                      menuBarScans,
                      profiles,
                      configurationFiles,
                      sceneSwitching,
                      openAtLogin,
                      drawerOnHover,
                      temporaryReveals,
                      programUpdates,
                      organizationSheets,
                      collectionSwitches,
                      iconsThatDoNotFit,
                      addedApplications,
                      itemList,
                      drawer,
                      menuBarSpacing})
{
    // What waits for the interaction scope: the status line after a quit refusal, a scene switch.
    controller.interactions_.setResume([this, &controller] {
        // Once quitting was allowed, a scene switch left waiting must not run, since it would
        // apply the switches again.
        if (quitting.terminated())
            return;
        // An empty slot means no refusal was shown, and the status line is then left alone.
        if (!controller.status_.slot(StatusReports::Slot::quitRefusal).isEmpty())
            collectionSwitches.updateVisibilityMessage();  // the refusal has had its say
        sceneSwitching.runWaiting();
    });
    // The vertical axis is flipped by subtracting from the screen height: with a height of 900, a
    // point at y 868 becomes 32 from the top. The horizontal position stays as it is, and both are
    // rounded to whole units.
    openingItems.setLocalMenuPresenter([this](const LocalMenu& menu, Point screenPoint) {
        // Screen space has its origin at the bottom left; Qt's global space at the top left.
        return popUpLocalMenu(menu, QPoint(qRound(screenPoint.x), qRound(drawer.screenHeight() - screenPoint.y)));
    });
    // The imported file may turn the drawer on hover on or off; its other options are read as used.
    configurationFiles.setImported([this] {
        // The same call that `start` makes at launch, repeated because the option may now differ
        // from what is being watched. A change of profile goes straight to `configurationChanged`
        // without it.
        drawerOnHover.follow();
        configurationChanged();
    });
}

// Reached from two places, a change in `profiles` and an imported file. The known icons are still
// the same and only the settings have changed, so everything is first redone from the last scan,
// and a new scan follows.
void AppController::Features::configurationChanged()
{
    profiles.reloadProfiles();
    itemList.updateFilter();
    drawer.updatePanel();
    // Applied before the scan, so the new positions take hold without waiting for it.
    collectionSwitches.applyNativeVisibility();
    // Comes last, as its `scanned` consequence repeats the list, the panel and the switches with
    // fresh icons.
    menuBarScans.refresh();
}

// Runs after construction is complete, because starting one feature may set off callbacks that
// reach any other. A feature that is missing here needs no start. One that is added here and goes
// on watching something also needs its place in `stop`, mirrored.
void AppController::Features::start()
{
    menuBarScans.start();
    drawerOnHover.follow();
    sceneSwitching.start();
    temporaryReveals.start();
    iconsThatDoNotFit.start();
    menuBarSpacing.start();
    drawer.installDismissMonitors();
    // A single reading, not something that keeps running, so `stop` has no counterpart for it.
    openAtLogin.update();
}

// The features still exist after this and are destroyed later with `features_`. The reverse order
// lets a feature stop while those it uses are still running: `drawer` uses `temporaryReveals`,
// `iconsThatDoNotFit` and `drawerOnHover`, and `menuBarSpacing` uses `iconsThatDoNotFit`.
void AppController::Features::stop()
{
    drawer.stop();
    menuBarSpacing.stop();
    iconsThatDoNotFit.stop();
    temporaryReveals.stop();
    sceneSwitching.stop();
    drawerOnHover.stop();
    // Last, because the features stopped above work from its snapshot or ask it which applications
    // are running.
    menuBarScans.stop();
}

}  // namespace lilanbao
