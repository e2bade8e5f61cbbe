// The composition: every feature is built after what it depends on, in the order of
// `AppController::Features`, and destroyed before it.
#include "controller/app_controller.h"

#include "drawer/local_menu_popup.h"

namespace lilanbao {

// The returned function holds a reference to the controller and asks `visibility_` at each call,
// so a feature sees the current answer rather than the one at construction. It must not be called
// after the controller is gone.
std::function<bool(std::string_view)> AppController::Features::canManage(AppController& controller)
{
    return [&controller](std::string_view bundle) { return controller.visibility_.canManage(bundle); };
}

std::function<bool()> AppController::Features::canSwitch(AppController& controller)
{
    // Both conditions are read at the time of the call, so a permission granted or withdrawn later
    // takes effect without rebuilding the features that hold this function.
    return [&controller] { return controller.accessibilityTrusted() && controller.visibility_.isAvailable(); };
}

// Two kinds of link are made here. Features passed directly as arguments must already be built, as
// `savedChanges` is for `drawerOnHover`. Callbacks capture `this` and may name features built
// later, as `savedChanges` does with `itemList` and `drawer`; they must therefore not run until
// construction has finished. When adding a feature, pass it directly to later ones and reach it
// from earlier ones through a callback.
AppController::Features::Features(AppController& controller, Platform& platform)
    : profiles({controller.store_, platform.dialogs, controller.dialogHolds_, controller.status_},
               {.changed = [&controller] { controller.configurationChanged(); }})
    , savedChanges({controller.store_, controller.status_, platform.dialogs, controller.dialogHolds_},
                   {.redraw =
                        [this, &controller] {
                            // The profiles are reloaded first, then the window's list and the
                            // drawer are drawn from the changed settings.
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
                          [this, &controller] {
                              // The new scene's positions are applied to the menu bar before the
                              // rescan is asked for.
                              collectionSwitches.applyNativeVisibility();
                              controller.refresh();
                          },
                      // Another main display, or one with a camera housing, lays the icons out
                      // again: which of them fit is looked at anew.
                      .displaysSettled =
                          [&controller] {
                              // A display change that leaves the menu bar on the display last
                              // scanned needs no new scan. While a scan is in flight no second one
                              // is requested from here.
                              if (controller.menuBarDisplay() != controller.scannedOn_ && !controller.refreshCycle_.inFlight())
                                  controller.refresh();
                          }})
    , temporaryReveals(
          {platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, platform.displays, platform.eventMonitors,
           controller.interactions_, savedChanges, controller.status_},
          {.canSwitch = canSwitch(controller)},
          {.cannotReveal = [this] { drawer.togglePanel(); },
           .changed = [this] { itemList.updateFilter(); },
           .applySwitches =
               [this](std::function<void(bool)> completion) { collectionSwitches.applyNativeVisibility(std::move(completion)); },
           .refresh = [&controller] { controller.refresh(); }})
    , iconsThatDoNotFit(
          {platform.accessibility, platform.systemInfo, controller.store_, controller.status_, controller.scan_},
          {.barAsSet = [this, &controller] { return !temporaryReveals.state().active() && controller.accessibilityTrusted(); },
           .canManage = canManage(controller)},
          {.changed =
               [this, &controller] {
                   // The drawer is refreshed whether or not the settings window exists; the
                   // visibility message is updated only when there is a window.
                   drawer.updatePanel();
                   if (controller.window_)
                       collectionSwitches.updateVisibilityMessage();
               },
           .collected =
               [this, &controller] {
                   // Collecting an icon changes a stored position, so the list and the drawer are
                   // redrawn and then the menu bar is brought into line through
                   // `applyNativeVisibility`.
                   itemList.updateFilter();
                   drawer.updatePanel();
                   collectionSwitches.applyNativeVisibility();
               }})
    , collectionSwitches({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, controller.store_,
                          controller.visibility_, controller.interactions_, controller.dialogHolds_, controller.status_, temporaryReveals,
                          iconsThatDoNotFit, controller.scan_},
                         {.quitting = [&controller] { return controller.terminated_; }},
                         {.applied =
                              [this] {
                                  // Only the preview and the drawer are refreshed here. Calling
                                  // `applyNativeVisibility` from this callback would start another
                                  // round from the end of the last one.
                                  itemList.updatePreview();
                                  drawer.updatePanel();
                              },
                          .refresh = [&controller] { controller.refresh(); }})
    , openingItems({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, platform.displays,
                    platform.inputEvents, controller.store_, controller.visibility_, iconsThatDoNotFit, temporaryReveals,
                    controller.status_},
                   {.applySwitches =
                        [this](std::function<void(bool)> completion) { collectionSwitches.applyNativeVisibility(std::move(completion)); }})
    , itemList({controller.store_, platform.accessibility, platform.workspace, platform.dialogs, controller.dialogHolds_,
                controller.status_, controller.visibility_, temporaryReveals, openingItems, controller.iconPainter_, controller.scan_},
               {.trusted = [&controller] { return controller.accessibilityTrusted(); },
                .scanInFlight = [&controller] { return controller.refreshCycle_.inFlight(); }},
               {.drawn = [this] { collectionSwitches.updateVisibilityMessage(); },
                .changed = [this] { drawer.updatePanel(); },
                .applySwitches = [this] { collectionSwitches.applyNativeVisibility(); },
                .refresh = [&controller] { controller.refresh(); },
                .pendingIcons = [this](std::size_t pending) { drawer.setPendingIcons(pending); },
                .addApplication = [this] { addedApplications.addApplication(); },
                .openPermission = [this] { collectionSwitches.openPermission(); }})
    , organizationSheets({platform.dispatch, controller.store_, platform.accessibility, platform.workspace, platform.dialogs,
                          controller.interactions_, savedChanges, sceneSwitching, controller.status_, controller.iconPainter_,
                          controller.scan_},
                         {.canManage = canManage(controller),
                          .canSwitch = canSwitch(controller),
                          .hasAccess = [&controller] { return controller.visibility_.hasAccess(); }},
                         {.showWindow =
                              [this, &controller] {
                                  // The drawer is hidden first, so it is not left open beside the
                                  // settings window.
                                  drawer.hidePanel();
                                  controller.showWindow();
                              },
                          .applySwitches = [this] { collectionSwitches.applyNativeVisibility(); },
                          .askForGrant =
                              [this, &controller] {
                                  // The request may arrive after quitting has begun; it is then
                                  // dropped instead of asking for access.
                                  if (!controller.terminated_)
                                      collectionSwitches.enableCollection();
                              }})
    , newIcons({platform.dispatch, platform.accessibility, platform.workspace, platform.systemInfo, controller.store_, controller.status_,
                organizationSheets, controller.scan_},
               {.canManage = canManage(controller),
                .canSwitch = canSwitch(controller),
                .running = [&controller](const std::string& bundle) { return controller.runningBundleIDs_.contains(bundle); }},
               {.adopted = [&controller](std::vector<BarItemPtr> found) { controller.adoptIcons(std::move(found)); }})
    , drawer({platform.dispatch, platform.statusBar, platform.eventMonitors, controller.store_, controller.visibility_, iconsThatDoNotFit,
              openingItems, organizationSheets, temporaryReveals, drawerOnHover, controller.iconPainter_, controller.scan_},
             {.canSwitch = canSwitch(controller),
              .secondsSinceScan = [&controller] { return controller.platform_.dispatch.uptime() - controller.refreshCycle_.lastStart(); },
              .canCheckForUpdates = [this] { return programUpdates.canCheckForUpdates(); }},
             {.showWindow = [&controller] { controller.showWindow(); },
              .refresh = [&controller] { controller.refresh(); },
              .checkForUpdates = [this] { programUpdates.checkForUpdates(); },
              .showAbout = [this] { programUpdates.showAboutUpdates(); },
              .quit = [&controller] { controller.quit(); }})
    , programUpdates({platform.workspace, drawer})
    , openAtLogin(platform.loginItems, controller.store_, controller.status_)
    , addedApplications({controller.store_, platform.bundles, platform.fileSystem, platform.dialogs, platform.workspace,
                         controller.dialogHolds_, controller.status_, controller.scan_},
                        {.canManage = canManage(controller)},
                        {.added =
                             [this, &controller](const std::string& bundleID) {
                                 // The row is shown first, then the switches are applied, and then
                                 // the first icon is looked for among the running applications. An
                                 // application that is not running has no icon to find yet, but
                                 // its row is already in the list.
                                 itemList.showAddedApplication(bundleID);
                                 collectionSwitches.applyNativeVisibility();
                                 newIcons.scanFirstAddedIcons(controller.runningBundleIDs_);
                             }})
    , configurationFiles(
          {controller.store_, platform.fileSystem, platform.dialogs, platform.workspace, controller.dialogHolds_, controller.status_},
          {.canManage = canManage(controller),
           .addedAppOwners = [this](const Settings& settings, const std::vector<RunningApplication>& running) {
               // Both the settings and the running applications come from the caller, so owners
               // can be worked out for settings other than those in the store.
               return addedApplications.addedAppOwners(settings, running);
           }})
{
    // Set in the constructor body because the presenter reads the screen height from `drawer`,
    // which is built after `openingItems`.
    openingItems.setLocalMenuPresenter([this](const LocalMenu& menu, Point screenPoint) {
        // Screen space has its origin at the bottom left; Qt's global space at the top left.
        return popUpLocalMenu(menu, QPoint(qRound(screenPoint.x), qRound(drawer.screenHeight() - screenPoint.y)));
    });
    // The imported file may turn the drawer on hover on or off; its other options are read as used.
    configurationFiles.setImported([this, &controller] {
        // The pointer monitoring is matched to the imported option before the general change is
        // announced, so whatever follows that announcement meets the hover state the file asks
        // for.
        drawerOnHover.follow();
        controller.configurationChanged();
    });
}

// Separate from construction, so monitors and observers begin once every feature exists and the
// callbacks between them can be followed. `openAtLogin` is brought up to date here and has no
// counterpart in `stop`.
void AppController::Features::start()
{
    drawerOnHover.follow();
    sceneSwitching.start();
    temporaryReveals.start();
    drawer.installDismissMonitors();
    openAtLogin.update();
}

// Stops in the reverse order of `start`: the drawer goes first and the hover monitoring last. A
// feature started later can call on the earlier ones, so those are kept running until it has
// stopped. A feature added to `start` belongs at the mirrored place here.
void AppController::Features::stop()
{
    drawer.stop();
    temporaryReveals.stop();
    sceneSwitching.stop();
    drawerOnHover.stop();
}

}  // namespace lilanbao
