// Organization sheets on the settings window: the rows they list, opening one at a time, and the
// group editor; which sheets and dialogs are open, and what waited for them to close.
#include "controller/app_controller.h"

#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"
#include "platform/qt/dialog_activation.h"
#include "sheets/batch_organization_sheet.h"
#include "sheets/group_editor_sheet.h"
#include "sheets/new_icon_sheets.h"
#include "sheets/scene_configuration_sheet.h"
#include "text/unicode.h"

#include <set>

namespace lilanbao {

std::vector<OrganizationRow> AppController::organizationRows(bool collectedOnly) const
{
    const Settings& settings = store_.value();
    const std::vector<BarItemPtr> collected = collectedItems(settings, items_, {});
    const std::vector<BarItemPtr> source = collectedOnly
        ? collected
        : layoutItems(settings, items_, std::nullopt, collected,
                      pendingAddedApps(settings, items_, platform_.accessibility.systemWideElement()));
    std::vector<OrganizationRow> rows;
    std::set<std::string> seen;
    for (const BarItemPtr& item : source) {
        const std::string key = groupKey(settings, item->bundleID);
        if (!visibility_.canManage(item->bundleID) || !seen.insert(collectedOnly ? key : item->bundleID).second)
            continue;
        OrganizationRow row;
        row.bundleID = item->bundleID;
        row.groupKey = key;
        row.name = item->owner;
        if (item->icon && iconPainter_)
            row.icon = iconPainter_(*item->icon, 28);
        row.section = section(settings, item->bundleID, std::string_view(item->key));
        rows.push_back(std::move(row));
    }
    return rows;
}

void AppController::beginOrganizationSheet(std::unique_ptr<OrganizationSheet> sheet, bool firstRun)
{
    if (!window_ || sheetOrDialogOpen())
        return;
    if (panel_)
        panel_->hide();
    showWindow();

    OrganizationSheet* shown = sheet.release();
    shown->setParent(window_.get(), shown->windowFlags());
    shown->setAttribute(Qt::WA_DeleteOnClose);
    DialogActivation::install(*shown);
    organizationSheet_ = shown;
    // Rejecting is what its 取消 does.
    sheetHold_ = interactions_.hold(Interactions::Kind::sheet, [shown = QPointer<OrganizationSheet>(shown)] {
        if (shown)
            shown->reject();
    });
    QPointer<AppController> self(this);
    connect(shown, &QDialog::finished, this, [self, firstRun](int) {
        if (!self)
            return;
        self->organizationSheet_ = nullptr;
        if (firstRun) [[maybe_unused]]
            const bool saved = self->features_->savedChanges.save([](Settings& settings) {
                if (!settings.additions)
                    settings.additions.emplace();
                settings.additions->onboardingComplete = true;
            });  // a failure is on the status line; the first run is offered again next time
        self->sheetHold_.release();
    });
    shown->open();
}

void AppController::batchOrganizationClicked()
{
    openBatchSheet(QString::fromUtf8(BatchOrganizationSheet::defaultTitle), false);
}

void AppController::openBatchSheet(const QString& title, bool firstRun)
{
    auto sheet = std::make_unique<BatchOrganizationSheet>(organizationRows(false), title);
    QPointer<AppController> self(this);
    sheet->onSave = [self, profileID = activeProfile(store_.value()).id](const std::map<std::string, std::string>& positions) {
        if (!self || activeProfile(self->store_.value()).id != profileID)
            return false;
        return self->applyOrganizationPositions(positions, {}, std::nullopt);
    };
    beginOrganizationSheet(std::move(sheet), firstRun);
}

void AppController::sceneSettingsClicked()
{
    const Settings& settings = store_.value();
    std::vector<std::pair<std::string, std::string>> profiles;
    for (const Profile& profile : settings.profiles)
        profiles.emplace_back(profile.id, profile.name);
    auto sheet = std::make_unique<SceneConfigurationSheet>(settings.additions ? settings.additions->scenes : SceneConfiguration{},
                                                           std::move(profiles), features_->sceneSwitching.hasExternalDisplay());
    // The configuration belongs to the whole document, not to a profile: no active-profile check.
    QPointer<AppController> self(this);
    sheet->onSave = [self](const SceneConfiguration& edited) {
        if (!self)
            return false;
        const bool saved = self->features_->savedChanges.save([&edited](Settings& changed) {
            if (!changed.additions)
                changed.additions.emplace();
            changed.additions->scenes = edited.savedOver(changed.additions->scenes);
        });
        if (saved) {
            self->features_->sceneSwitching.evaluateLater();  // once the sheet has ended
            self->status_.reportOutcome(QStringLiteral("已保存场景设置"));
        }
        return saved;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void AppController::newIconRulesClicked()
{
    const Settings& settings = store_.value();
    auto sheet = std::make_unique<NewIconRulesSheet>(settings.additions ? settings.additions->newIconPolicy : NewIconPolicy::show);
    // The policy belongs to the whole document: no active-profile check.
    QPointer<AppController> self(this);
    sheet->onSave = [self](NewIconPolicy policy) {
        if (!self || !self->features_->savedChanges.save([policy](Settings& changed) {
                if (!changed.additions)
                    changed.additions.emplace();
                changed.additions->newIconPolicy = policy;
            }))
            return false;
        self->status_.reportOutcome(QStringLiteral("已保存新图标规则"));
        return true;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void AppController::reviewArrivalsClicked()
{
    const Settings& settings = store_.value();
    std::vector<NewIconRecord> records;
    if (settings.additions)
        for (const auto& [bundle, record] : settings.additions->catalog.pending)
            records.push_back(record);
    if (records.empty())
        return;
    std::stable_sort(records.begin(), records.end(),
                     [](const NewIconRecord& a, const NewIconRecord& b) { return text::localizedStandardCompare(a.name, b.name) < 0; });
    std::vector<OrganizationRow> rows;
    std::set<std::string> handled;
    for (const NewIconRecord& record : records) {
        OrganizationRow row;
        row.bundleID = row.groupKey = record.bundleID;
        row.name = record.name;
        // The stored location may be gone: then the application the workspace knows; a row with
        // neither shows a generic application image.
        std::optional<Icon> icon;
        if (record.applicationPath)
            icon = platform_.workspace.iconForFile(std::filesystem::path(*record.applicationPath));
        if (!icon)
            if (const auto location = platform_.workspace.urlForApplication(record.bundleID))
                icon = platform_.workspace.iconForFile(*location);
        if (icon && iconPainter_)
            row.icon = iconPainter_(*icon, 25);
        row.section = section(settings, record.bundleID);
        rows.push_back(std::move(row));
        handled.insert(record.bundleID);
    }
    auto sheet = std::make_unique<NewIconReviewSheet>(std::move(rows), settings.additions->newIconPolicy);
    QPointer<AppController> self(this);
    sheet->onSave = [self, handled, profileID = activeProfile(settings).id](const std::map<std::string, std::string>& positions,
                                                                            NewIconPolicy policy) {
        if (!self || activeProfile(self->store_.value()).id != profileID)
            return false;
        return self->applyOrganizationPositions(positions, handled, policy);
    };
    beginOrganizationSheet(std::move(sheet), false);
}

void AppController::editGroupsClicked()
{
    const Settings& settings = store_.value();
    const Profile& profile = activeProfile(settings);
    auto sheet = std::make_unique<GroupEditorSheet>(organizationRows(true), profile.organization.value_or(CollectionOrganization{}),
                                                    platform_.dialogs);
    QPointer<AppController> self(this);
    sheet->onSave = [self, profileID = profile.id](const CollectionOrganization& draft) {
        if (!self || activeProfile(self->store_.value()).id != profileID)
            return false;
        if (!self->features_->savedChanges.save([&draft](Settings& changed) { activeProfile(changed).organization = draft; }))
            return false;
        self->status_.reportOutcome(QStringLiteral("已保存收纳分组"));
        return true;
    };
    beginOrganizationSheet(std::move(sheet), false);
}

std::vector<QDialog*> AppController::windowSheets() const
{
    std::vector<QDialog*> sheets;
    if (window_)
        for (QDialog* dialog : window_->findChildren<QDialog*>())
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                sheets.push_back(dialog);
    return sheets;
}

bool AppController::sheetOrDialogOpen() const
{
    return interactions_.holds(Interactions::Kind::sheet) || interactions_.holds(Interactions::Kind::dialog);
}

void AppController::interactionsEnded()
{
    if (terminated_)
        return;
    if (!status_.slot(StatusReports::Slot::quitRefusal).isEmpty())
        updateVisibilityMessage();  // the refusal has had its say
    features_->sceneSwitching.runWaiting();
}

}  // namespace lilanbao
