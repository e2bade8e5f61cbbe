#pragma once

#include "settings/scene_configuration.h"
#include "sheets/organization_sheet.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

namespace lilanbao {

// "自动切换": whether profiles switch by display, and which profile to use with only the built-in
// screen and with an external one. Hands the edited configuration to `onSave` on "完成".
class SceneConfigurationSheet final : public OrganizationSheet {
    Q_OBJECT
public:
    // `profiles`: (id, name) of every profile, in document order; `external`: whether an external
    // display is connected now.
    SceneConfigurationSheet(SceneConfiguration configuration, std::vector<std::pair<std::string, std::string>> profiles, bool external,
                            QWidget* parent = nullptr);

    std::function<bool(const SceneConfiguration&)> onSave;

    QCheckBox* enabledSwitch() const { return enabled_; }
    QComboBox* internalChoice() const { return internalChoice_; }
    QComboBox* externalChoice() const { return externalChoice_; }
    QLabel* footer() const { return footer_; }
    // The one-profile hint, absent with two profiles or more.
    QLabel* hint() const { return hint_; }

    void save();

private:
    QComboBox* profileChoice(const std::optional<std::string>& selectedID, const QString& label);
    std::optional<std::string> profileOf(const QComboBox& choice) const;

    SceneConfiguration draft_;
    std::vector<std::pair<std::string, std::string>> profiles_;
    QCheckBox* enabled_ = nullptr;
    QComboBox* internalChoice_ = nullptr;
    QComboBox* externalChoice_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* hint_ = nullptr;
};

}  // namespace lilanbao
