#pragma once

#include "drawer/icon_painter.h"
#include "features/interactions.h"
#include "menubar/bar_item.h"
#include "menubar/scan_snapshot.h"
#include "platform/liveness.h"
#include "settings/settings.h"
#include "sheets/organization_row.h"
#include "sheets/organization_sheet.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lilanbao {

class Accessibility;
class Dispatch;
class Dialogs;
class SavedChanges;
class SceneSwitching;
class SettingsWindow;
class StatusReports;
class Store;
class Workspace;

// The sheets on the settings window, one at a time: the batch organization (and the first-run
// one), the group editor, the scene settings, the new-icon rules and the review of new icons.
// While a sheet is open it holds the interaction scope; a first-run sheet marks onboarding
// complete when it ends.
//
// Owns: the sheet shown and its hold on the scope.
// Reads: the store, the scanned items, which switches can be managed, the grant.
// Changes: the positions, groups, scene configuration and new-icon policy (through
// `SavedChanges` or the store), the status line's outcome; after positions changed, what
// `applySwitches` and `askForGrant` do.
class OrganizationSheets {
public:
    struct Services {
        Dispatch& dispatch;
        Store& store;
        Accessibility& accessibility;
        Workspace& workspace;
        Dialogs& dialogs;
        Interactions& interactions;
        SavedChanges& changes;
        SceneSwitching& sceneSwitching;
        StatusReports& status;
        const IconPainter& iconPainter;  // empty until the platform gives one
        const ScanSnapshot& scan;
    };
    struct Questions {
        std::function<bool(std::string_view bundleID)> canManage;
        // The switches can be written: the process is trusted and the preference file is there.
        std::function<bool()> canSwitch;
        std::function<bool()> hasAccess;  // the grant to write the preference file is held
    };
    struct Consequences {
        std::function<void()> showWindow;     // the settings window in front, the drawer closed
        std::function<void()> applySwitches;  // the switches written as the positions now say
        std::function<void()> askForGrant;    // 启用收纳…, once the sheet has closed
    };

    OrganizationSheets(Services services, Questions questions, Consequences consequences);

    // Where the sheets show; null while there is no window.
    void setWindow(SettingsWindow* window) { window_ = window; }

    // The applications a sheet lists: one row per group key of the collected items, or one per
    // bundle of the whole list; only applications whose switch can be managed.
    std::vector<OrganizationRow> organizationRows(bool collectedOnly) const;
    // Shows `sheet` on the settings window unless a sheet or dialog is open already (then it is
    // discarded). When it ends, a first-run sheet marks onboarding complete, and what waited for
    // the scope runs.
    void beginOrganizationSheet(std::unique_ptr<OrganizationSheet> sheet, bool firstRun);
    OrganizationSheet* organizationSheet() const { return organizationSheet_; }
    bool sheetShown() const { return organizationSheet_ && organizationSheet_->isVisible(); }

    void batchOrganizationClicked();
    // The batch sheet under `title`; with `firstRun`, the one-time first-run organization.
    void openBatchSheet(const QString& title, bool firstRun);
    void editGroupsClicked();
    void sceneSettingsClicked();
    void newIconRulesClicked();
    // The review of pending new icons; nothing when there are none.
    void reviewArrivalsClicked();

    // Positions chosen in a sheet; false when refused or not saved. `handled` are the new icons
    // the review dealt with; `policy` the new-icon rule it chose.
    bool applyOrganizationPositions(const std::map<std::string, std::string>& positions, const std::set<std::string>& handled,
                                    std::optional<NewIconPolicy> policy);

private:
    Services services_;
    Questions questions_;
    Consequences consequences_;
    SettingsWindow* window_ = nullptr;
    QPointer<OrganizationSheet> organizationSheet_;  // owned by the settings window while shown
    Interactions::Hold sheetHold_;
    Liveness life_;
};

}  // namespace lilanbao
