#pragma once

#include "settings/new_icon_catalog.h"
#include "sheets/organization_row.h"
#include "sheets/organization_sheet.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QRadioButton;
class QTableWidget;

namespace lilanbao {

// "新图标规则": whether an icon seen for the first time stays shown for review or is collected at
// once into the ungrouped part of the drawer.
class NewIconRulesSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    explicit NewIconRulesSheet(NewIconPolicy policy, QWidget* parent = nullptr);

    std::function<bool(NewIconPolicy)> onSave;
    QRadioButton* showChoice() const { return show_; }
    QRadioButton* collectChoice() const { return collect_; }
    void save();

private:
    QRadioButton* show_ = nullptr;
    QRadioButton* collect_ = nullptr;
};

// "n 项新图标": a position for each pending new icon and the policy for later ones.
class NewIconReviewSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    NewIconReviewSheet(std::vector<OrganizationRow> rows, NewIconPolicy policy, QWidget* parent = nullptr);

    // The list's height for `rowCount` icons: 48 a row, six rows at most, one row when empty.
    static int listHeight(std::size_t rowCount);

    std::function<bool(const std::map<std::string, std::string>&, NewIconPolicy)> onSave;
    const std::map<std::string, std::string>& draft() const { return draft_; }
    QTableWidget* table() const { return table_; }
    QComboBox* policyChoice() const { return policyChoice_; }
    QComboBox* rowPopup(int row) const;
    void save();

private:
    std::vector<OrganizationRow> rows_;
    std::map<std::string, std::string> draft_;
    QComboBox* policyChoice_ = nullptr;
    QTableWidget* table_ = nullptr;
};

}  // namespace lilanbao
