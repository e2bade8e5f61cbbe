#pragma once

#include "sheets/organization_row.h"
#include "sheets/organization_sheet.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lilanbao {

// "批量整理菜单栏" (and, once, "首次整理菜单栏"): ticks applications, assigns one position to all
// ticked ones or changes single rows, and hands the real changes — bundle identifier to new
// position — to `onSave` on "应用更改".
class BatchOrganizationSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    static constexpr const char* defaultTitle = "批量整理菜单栏";
    static constexpr const char* defaultDetail = "沿用已有的位置与顺序，只更改你选中的项目。";

    explicit BatchOrganizationSheet(std::vector<OrganizationRow> rows, const QString& title = QString::fromUtf8(defaultTitle),
                                    const QString& detail = QString::fromUtf8(defaultDetail), QWidget* parent = nullptr);

    // Applies the changes; false keeps the sheet open.
    std::function<bool(const std::map<std::string, std::string>&)> onSave;

    const std::map<std::string, std::string>& draft() const { return draft_; }
    const std::set<std::string>& selected() const { return selected_; }
    const std::vector<OrganizationRow>& rows() const { return rows_; }
    QTableWidget* table() const { return table_; }
    QCheckBox* selectAllBox() const { return selectAll_; }
    QComboBox* choice() const { return choice_; }
    QPushButton* setButton() const { return setButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    QLabel* summary() const { return summary_; }
    // A row's check box and position popup.
    QCheckBox* rowBox(int row) const;
    QComboBox* rowPopup(int row) const;

    void save();

private:
    void reloadTable();
    void updateSummary();
    void choose(std::size_t row, const std::string& position);

    std::vector<OrganizationRow> rows_;
    std::map<std::string, std::string> draft_;
    std::set<std::string> selected_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QComboBox* choice_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* laterButton_ = nullptr;
};

}  // namespace lilanbao
