/*
 * Fills the organization sheets from the stored settings and the scanned icons, shows one at a
 * time over the settings window, and writes what the person saves. The click handlers copy the
 * current values into a sheet, give it a save callback and hand it to a common opener, which holds
 * the interaction until the sheet finishes. A callback returns false when nothing was saved. Those
 * for positions and groups also refuse once another profile is active, because they write to
 * whichever profile is active at that moment. Positions pass through one shared routine that
 * checks, saves and then applies the switches.
 */
#include "features/organization_sheets.h"

#include "features/saved_changes.h"
#include "features/scene_switching.h"
#include "features/status_reports.h"
#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "platform/accessibility.h"
#include "platform/dispatch.h"
#include "platform/qt/dialog_activation.h"
#include "platform/workspace.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_sheet.h"
#include "sheets/new_icon_sheets.h"
#include "sheets/scene_configuration_sheet.h"
#include "text/unicode.h"

#include <algorithm>

namespace lilanbao {

OrganizationSheets::OrganizationSheets(Services services, Questions questions, Consequences consequences)
    : services_(services)
    , questions_(std::move(questions))
    , consequences_(std::move(consequences))
{
}

// Gives one row per group for the collected icons and one per application otherwise. The first
// item met in the source order supplies the row's name, icon and position.
std::vector<OrganizationRow> OrganizationSheets::organizationRows(bool collectedOnly) const
{
    const Settings& settings = services_.store.value();
    const std::vector<BarItemPtr> collected = collectedItems(settings, services_.scan.items(), {});
    const std::vector<BarItemPtr> source = collectedOnly
        ? collected
        : layoutItems(settings, services_.scan.items(), std::nullopt, collected,
                      pendingAddedApps(settings, services_.scan.items(), services_.accessibility.systemWideElement()));
    std::vector<OrganizationRow> rows;
    std::set<std::string> seen;
    for (const BarItemPtr& item : source) {
        const std::string key = groupKey(settings, item->bundleID);
        // Two applications sharing a group key give one row in the collected list and two in the
        // full one. `canManage` is tested first so that an item that cannot be managed does not
        // use up the key of one that can.
        if (!questions_.canManage(item->bundleID) || !seen.insert(collectedOnly ? key : item->bundleID).second)
            continue;
        OrganizationRow row;
        row.bundleID = item->bundleID;
        row.groupKey = key;
        row.name = item->owner;
        // The painter is optional; without one the row is still listed, only with no icon set.
        if (item->icon && services_.iconPainter)
            row.icon = services_.iconPainter(*item->icon, 28);
        row.section = section(settings, item->bundleID, std::string_view(item->key));
        rows.push_back(std::move(row));
    }
    return rows;
}

void OrganizationSheets::beginOrganizationSheet(std::unique_ptr<OrganizationSheet> sheet, bool firstRun)
{
    // When refused, the sheet is still owned by the unique pointer and is destroyed on return,
    // along with its callbacks.
    if (!window_ || services_.interactions.sheetOrDialogOpen())
        return;
    consequences_.showWindow();

    // From here Qt owns the sheet, through its parent and through deletion on close, so the unique
    // pointer must let go to avoid a double delete.
    OrganizationSheet* shown = sheet.release();
    // The flags are passed along because `setParent` with the parent alone resets them, and the
    // dialog would become an ordinary child widget.
    shown->setParent(window_, shown->windowFlags());
    shown->setAttribute(Qt::WA_DeleteOnClose);
    DialogActivation::install(*shown);
    organizationSheet_ = shown;
    // Rejecting is what its 取消 does.
    sheetHold_ = services_.interactions.hold(Interactions::Kind::sheet, [shown = QPointer<OrganizationSheet>(shown)] {
        if (shown)
            shown->reject();
    });
    // `finished` comes for both accepting and rejecting, so cancelling the first-run sheet
    // completes the first run as well. With the sheet as context object, the connection goes away
    // together with it.
    QObject::connect(shown, &QDialog::finished, shown, [this, life = life_.watch(), firstRun](int) {
        if (!life.alive())
            return;
        organizationSheet_ = nullptr;
        if (firstRun) [[maybe_unused]]
            const bool saved = services_.changes.save([](Settings& settings) {
                // Settings without additions get an empty set first; existing ones are kept, and
                // only the flag changes.
                if (!settings.additions)
                    settings.additions.emplace();
                settings.additions->onboardingComplete = true;
            });  // a failure is on the status line; the first run is offered again next time
        sheetHold_.release();
    });
    shown->open();
}

void OrganizationSheets::batchOrganizationClicked()
{
    openBatchSheet(QString::fromUtf8(BatchOrganizationSheet::defaultTitle), false);
}

void OrganizationSheets::openBatchSheet(const QString& title, bool firstRun)
{
    auto sheet = std::make_unique<BatchOrganizationSheet>(organizationRows(false), title);
    // The profile ID is fixed when the sheet is created. If it opened on profile A and B is active
    // at saving, the callback refuses, so choices made for A do not land in B.
    sheet->onSave = [this, life = life_.watch(),
                     profileID = activeProfile(services_.store.value()).id](const std::map<std::string, std::string>& positions) {
        if (!life.alive() || activeProfile(services_.store.value()).id != profileID)
            return false;
        return applyOrganizationPositions(positions, {}, std::nullopt);
    };
    beginOrganizationSheet(std::move(sheet), firstRun);
}

void OrganizationSheets::sceneSettingsClicked()
{
    const Settings& settings = services_.store.value();
    std::vector<std::pair<std::string, std::string>> profiles;
    for (const Profile& profile : settings.profiles)
        profiles.emplace_back(profile.id, profile.name);
    // Settings without additions open the sheet with a default configuration; nothing is stored
    // until the person saves.
    auto sheet = std::make_unique<SceneConfigurationSheet>(settings.additions ? settings.additions->scenes : SceneConfiguration{},
                                                           std::move(profiles), services_.sceneSwitching.hasExternalDisplay());
    // The configuration belongs to the whole document, not to a profile: no active-profile check.
    sheet->onSave = [this, life = life_.watch()](const SceneConfiguration& edited) {
        if (!life.alive())
            return false;
        const bool saved = services_.changes.save([&edited](Settings& changed) {
            if (!changed.additions)
                changed.additions.emplace();
            // The edit is merged over the configuration stored at the time of saving, not over the
            // copy the sheet was opened with.
            changed.additions->scenes = edited.savedOver(changed.additions->scenes);
        });
        if (saved) {
            services_.sceneSwitching.evaluateLater();  // once the sheet has ended
            services_.status.reportOutcome(QStringLiteral("已保存场景设置"));
        }
        return saved;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void OrganizationSheets::newIconRulesClicked()
{
    const Settings& settings = services_.store.value();
    // Without additions the sheet starts from `show`, so opening it does not need a stored policy.
    auto sheet = std::make_unique<NewIconRulesSheet>(settings.additions ? settings.additions->newIconPolicy : NewIconPolicy::show);
    // The policy belongs to the whole document: no active-profile check.
    sheet->onSave = [this, life = life_.watch()](NewIconPolicy policy) {
        if (!life.alive() || !services_.changes.save([policy](Settings& changed) {
                if (!changed.additions)
                    changed.additions.emplace();
                changed.additions->newIconPolicy = policy;
            }))
            return false;
        services_.status.reportOutcome(QStringLiteral("已保存新图标规则"));
        return true;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void OrganizationSheets::reviewArrivalsClicked()
{
    const Settings& settings = services_.store.value();
    std::vector<NewIconRecord> records;
    if (settings.additions)
        for (const auto& [bundle, record] : settings.additions->catalog.pending)
            records.push_back(record);
    // With no pending arrivals no sheet opens, which also guarantees that `additions` is present
    // when the policy is read below.
    if (records.empty())
        return;
    // The sort is stable, so records whose names compare equal keep the order of the catalog.
    std::stable_sort(records.begin(), records.end(),
                     [](const NewIconRecord& a, const NewIconRecord& b) { return text::localizedStandardCompare(a.name, b.name) < 0; });
    std::vector<OrganizationRow> rows;
    std::set<std::string> handled;
    for (const NewIconRecord& record : records) {
        OrganizationRow row;
        // Each arrival stands as its own group, so applications that would share a group elsewhere
        // still get separate rows here.
        row.bundleID = row.groupKey = record.bundleID;
        row.name = record.name;
        // The stored location may be gone: then the application the workspace knows; a row with
        // neither shows a generic application image.
        std::optional<Icon> icon;
        if (record.applicationPath)
            icon = services_.workspace.iconForFile(std::filesystem::path(*record.applicationPath));
        if (!icon)
            if (const auto location = services_.workspace.urlForApplication(record.bundleID))
                icon = services_.workspace.iconForFile(*location);
        if (icon && services_.iconPainter)
            row.icon = services_.iconPainter(*icon, 25);
        row.section = section(settings, record.bundleID);
        rows.push_back(std::move(row));
        // Each listed arrival is remembered, including those whose position the person leaves
        // alone, so that saving settles them all and not just the moved ones.
        handled.insert(record.bundleID);
    }
    auto sheet = std::make_unique<NewIconReviewSheet>(std::move(rows), settings.additions->newIconPolicy);
    sheet->onSave = [this, life = life_.watch(), handled,
                     profileID = activeProfile(settings).id](const std::map<std::string, std::string>& positions, NewIconPolicy policy) {
        if (!life.alive() || activeProfile(services_.store.value()).id != profileID)
            return false;
        return applyOrganizationPositions(positions, handled, policy);
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void OrganizationSheets::editGroupsClicked()
{
    const Settings& settings = services_.store.value();
    const Profile& profile = activeProfile(settings);
    // Only collected applications can be grouped, one row per group key; a profile without an
    // organization starts from an empty one.
    auto sheet = std::make_unique<GroupEditorSheet>(organizationRows(true), profile.organization.value_or(CollectionOrganization{}),
                                                    services_.dialogs);
    sheet->onSave = [this, life = life_.watch(), profileID = profile.id](const CollectionOrganization& draft) {
        if (!life.alive() || activeProfile(services_.store.value()).id != profileID)
            return false;
        // The draft replaces the profile's whole organization, so it has to carry the unchanged
        // groups too.
        if (!services_.changes.save([&draft](Settings& changed) { activeProfile(changed).organization = draft; }))
            return false;
        services_.status.reportOutcome(QStringLiteral("已保存收纳分组"));
        return true;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

bool OrganizationSheets::applyOrganizationPositions(const std::map<std::string, std::string>& positions,
                                                    const std::set<std::string>& handled, std::optional<NewIconPolicy> policy)
{
    // All entries are checked before anything is written, so a single unknown position or
    // unmanageable application rejects the whole set and leaves the settings untouched.
    for (const auto& [bundle, position] : positions)
        if (!questions_.canManage(bundle) || std::find(categories.begin(), categories.end(), position) == categories.end())
            return false;
    // An empty set passes without this permission, so a new icon policy can be saved on its own.
    if (!positions.empty() && !questions_.canSwitch()) {
        services_.status.setMessage(QStringLiteral("请先开启设备控制权限"));
        return false;
    }
    // Taken before the save because `appendNewlyCollected` needs the earlier state to tell which
    // icons have just been collected.
    const std::vector<BarItemPtr> before = collectedItems(services_.store.value(), services_.scan.items(), {});
    // Counted before the save as well, since afterwards each entry would match its stored
    // position. With three entries of which one already has its position, the count is 2.
    const auto moved = std::count_if(positions.begin(), positions.end(),
                                     [&](const auto& entry) { return section(services_.store.value(), entry.first) != entry.second; });
    const bool saved = services_.changes.save([&](Settings& settings) {
        for (const auto& [bundle, position] : positions)
            activeProfile(settings).sections[bundle] = position;
        appendNewlyCollected(settings, services_.scan.items(), before);
        // The reviewed arrivals and the groups of all positioned applications are marked as known
        // in the same save, so positions and catalog cannot be stored one without the other.
        std::set<std::string> known = handled;
        for (const auto& [bundle, position] : positions)
            known.insert(groupKey(settings, bundle));
        markKnown(settings, known);
        if (policy && settings.additions)
            settings.additions->newIconPolicy = *policy;
    });
    if (!saved)
        return false;
    // The switches follow the stored positions, so they are applied only after a successful save.
    consequences_.applySwitches();
    const QString movedText = QStringLiteral("已更新 %1 个应用的位置").arg(moved);
    // A review leads with the number of arrivals and adds the moves only if there are some: three
    // arrivals with one move report 3 handled and 1 updated, and without a move the second part is
    // dropped.
    if (handled.empty())
        services_.status.reportOutcome(moved > 0 ? movedText : QStringLiteral("应用的位置没有变化"));
    else
        services_.status.reportOutcome(QStringLiteral("已处理 %1 个新图标").arg(handled.size())
                                       + (moved > 0 ? QStringLiteral("，") + movedText : QString()));
    // Choices that take an icon out of the menu bar need the grant: ask for it once the sheet has
    // closed; the refresh after a grant applies them.
    const bool conceals = std::any_of(positions.begin(), positions.end(), [](const auto& entry) { return entry.second != positionShown; });
    // The positions are already saved and stay saved whatever the answer. Access is checked again
    // inside the queued block because it may have been granted in the meantime.
    if (conceals && !questions_.hasAccess()) {
        services_.dispatch.async([this, life = life_.watch()] {
            if (life.alive() && !questions_.hasAccess())
                consequences_.askForGrant();
        });
    }
    return true;
}

}  // namespace lilanbao
