/*
 * Builds a modal form from a copy of the scene configuration and writes the controls back into
 * that copy when the user finishes. Each popup is filled from the same profile list, with an extra
 * first entry for no switching, so a popup index and a list index differ by one in both
 * directions. Nothing leaves the sheet until `save` reads the controls and passes the draft to
 * `onSave`, whose result decides whether the sheet closes. Cancelling drops the draft.
 */
#include "sheets/scene_configuration_sheet.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/popup_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace lilanbao {
namespace {

// A label at the left and a control at the right.
QWidget* labelledRow(QWidget* parent, QLabel* label, QWidget* control)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The row becomes the Qt parent of both, so a label created without a parent is deleted along
    // with it.
    label->setParent(row);
    control->setParent(row);
    line->addWidget(label);
    line->addStretch(1);
    line->addWidget(control);
    return row;
}

}  // namespace

SceneConfigurationSheet::SceneConfigurationSheet(SceneConfiguration configuration,
                                                 std::vector<std::pair<std::string, std::string>> profiles, bool external, QWidget* parent)
    : OrganizationSheet(QStringLiteral("自动切换"), QStringLiteral("按当前显示器使用不同配置，手动选择始终优先。"), 560, 300, parent)
    , draft_(std::move(configuration))
    , profiles_(std::move(profiles))
{
    // A check box stands in for the system's switch.
    enabled_ = new QCheckBox(this);
    // The body reads `draft_` and `profiles_`, not the parameters, which have already been moved
    // from.
    enabled_->setChecked(draft_.enabled);
    enabled_->setAccessibleName(QStringLiteral("按显示器自动切换"));
    addFullWidth(labelledRow(this, sheetLabel(new QLabel(QStringLiteral("按显示器自动切换")), 12, QFont::DemiBold), enabled_));
    internalChoice_ = profileChoice(draft_.internalProfileID, QStringLiteral("仅内置屏"));
    addFullWidth(labelledRow(this, sheetLabel(new QLabel(QStringLiteral("仅内置屏")), 12), internalChoice_));
    externalChoice_ = profileChoice(draft_.externalProfileID, QStringLiteral("已连接外屏"));
    addFullWidth(labelledRow(this, sheetLabel(new QLabel(QStringLiteral("已连接外屏")), 12), externalChoice_));
    for (QComboBox* choice : {internalChoice_, externalChoice_})
        nameForScreenReaders(*choice, choice->accessibleName());

    auto* note =
        sheetLabel(new QLabel(QStringLiteral("手动切换配置后，自动切换会暂停。可在配置选项中恢复。"), this), 11, QFont::Normal, true);
    note->setWordWrap(true);
    addFullWidth(note);
    if (profiles_.size() < 2) {
        hint_ = sheetLabel(new QLabel(QStringLiteral("可先通过配置选项新建布局副本，再为不同环境选择。"), this), 11, QFont::Normal, true);
        hint_->setWordWrap(true);
        addFullWidth(hint_);
    }

    auto* bottom = new QWidget(this);
    auto* line = new QHBoxLayout(bottom);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    footer_ = sheetLabel(new QLabel(external ? QStringLiteral("当前已连接外屏") : QStringLiteral("当前仅内置屏"), bottom), 11,
                         QFont::Normal, true);
    line->addWidget(footer_);
    line->addStretch(1);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), bottom);
    // Push buttons in a dialog become the default on taking the focus; without this, Return on 取消
    // would cancel instead of triggering 完成.
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, &OrganizationSheet::cancel);
    line->addWidget(cancelButton);
    auto* done = new QPushButton(QStringLiteral("完成"), bottom);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &SceneConfigurationSheet::save);
    line->addWidget(done);
    addFullWidth(bottom);
}

QComboBox* SceneConfigurationSheet::profileChoice(const std::optional<std::string>& selectedID, const QString& label)
{
    auto* choice = new PopupButton(this);
    choice->setFixedWidth(180);
    choice->addItem(QStringLiteral("不切换"));
    // Entry 0 stands for no profile and remains selected when `selectedID` is empty or matches
    // none of the profiles; saving then stores an empty choice, even over an id that was not
    // found.
    int selected = 0;
    for (std::size_t index = 0; index < profiles_.size(); ++index) {
        choice->addItem(QString::fromStdString(profiles_[index].second));
        // With profiles A and B and B selected, the match at index 1 selects entry 2.
        if (selectedID == profiles_[index].first)
            selected = static_cast<int>(index) + 1;
    }
    choice->setCurrentIndex(selected);
    choice->setAccessibleName(label + QStringLiteral("使用的配置"));  // named for screen readers once in its row
    return choice;
}

std::optional<std::string> SceneConfigurationSheet::profileOf(const QComboBox& choice) const
{
    const int index = choice.currentIndex();
    // Also covers -1, which a combo box reports when it has no current entry.
    if (index <= 0 || index > static_cast<int>(profiles_.size()))
        return std::nullopt;
    return profiles_[static_cast<std::size_t>(index - 1)].first;
}

void SceneConfigurationSheet::save()
{
    draft_.enabled = enabled_->isChecked();
    draft_.internalProfileID = profileOf(*internalChoice_);
    draft_.externalProfileID = profileOf(*externalChoice_);
    // An unset `onSave` counts as not saved, so the sheet stays open; a further attempt reads all
    // three controls again.
    finishSave(onSave && onSave(draft_));
}

}  // namespace lilanbao
