#pragma once

#include "settings/collection_organization.h"
#include "sheets/organization_row.h"
#include "sheets/organization_sheet.h"

#include <QPointer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QTableWidget;

namespace lilanbao {

class Dialogs;
class GroupEditorButton;

// "编辑收纳分组": creates, renames and deletes the active profile's drawer groups and assigns each
// collected application to one. Everything is edited on a draft; "完成" hands the whole draft to
// `onSave`, "取消" drops it.
class GroupEditorSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    GroupEditorSheet(std::vector<OrganizationRow> rows, CollectionOrganization organization, Dialogs& dialogs, QWidget* parent = nullptr);

    // Applies the edited organization; false keeps the sheet open.
    std::function<bool(const CollectionOrganization&)> onSave;

    // The height of the list for `rowCount` applications, in points.
    static int listHeight(std::size_t rowCount);

    const CollectionOrganization& draft() const { return draft_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const std::vector<OrganizationRow>& shown() const { return shown_; }
    // The tab of a group id (or the ungrouped id), absent when there is none.
    GroupEditorButton* tab(const std::string& id) const;
    const std::vector<std::string>& displayedGroupIDs() const { return displayedGroupIDs_; }
    QTableWidget* members() const { return members_; }
    GroupEditorButton* optionsButton() const { return optionsButton_; }
    GroupEditorButton* addButton() const { return addButton_; }
    QLabel* countLabel() const { return countLabel_; }
    QLabel* emptyLabel() const { return emptyLabel_; }

    void addGroup();
    void renameGroup();
    void deleteGroup();
    void save();

signals:
    // A name was refused (the system beep sounds too).
    void nameRefused();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Colours every themed part for the current appearance.
    void applyTheme();
    // With `elided`, a label that ends in "…" when it does not fit.
    QLabel* themedLabel(const QString& text, const QFont& font, int colour, QWidget* parent, bool elided = false);
    void reload();
    void rebuildTabs(const std::vector<std::pair<std::string, std::string>>& tabs);
    void select(const std::optional<std::string>& id);
    void step(const std::string& fromID, int step);
    void groupChanged(std::size_t row, int index);
    void showGroupOptions();
    void namePrompt(const QString& title, const QString& initial, const std::optional<std::string>& excluding,
                    std::function<void(const std::string&)> apply);
    bool acceptableName(const std::string& name, const std::optional<std::string>& excluding) const;
    QWidget* nameCell(const OrganizationRow& row);
    QWidget* groupCell(std::size_t row);

    Dialogs& dialogs_;
    CollectionOrganization draft_;
    std::vector<OrganizationRow> rows_;
    std::vector<OrganizationRow> shown_;
    std::optional<std::string> selectedID_;
    QTableWidget* members_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QWidget* groupStrip_ = nullptr;
    QScrollArea* groupScroll_ = nullptr;
    std::map<std::string, GroupEditorButton*> groupButtons_;
    std::vector<std::string> displayedGroupIDs_;
    GroupEditorButton* addButton_ = nullptr;
    GroupEditorButton* optionsButton_ = nullptr;
    GroupEditorButton* cancelButton_ = nullptr;
    GroupEditorButton* doneButton_ = nullptr;
    bool reloading_ = false;        // set while reload() sets the tabs' states
    std::optional<int> choiceRow_;  // the row whose popup made the last choice
    QLabel* emptyLabel_ = nullptr;
    // With their group_editor_theme::Colour; labels of replaced rows leave as nulls.
    std::vector<std::pair<QPointer<QLabel>, int>> themedLabels_;
};

}  // namespace lilanbao
