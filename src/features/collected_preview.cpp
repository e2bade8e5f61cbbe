// The settings window's preview of the drawer: the first twelve collected icons.
#include "features/item_list.h"

#include "layout/ordering.h"
#include "platform/qt/plain_text.h"
#include "settings/store.h"
#include "settings_window/labels.h"
#include "settings_window/settings_window.h"
#include "settings_window/stable_icon_strip.h"
#include "visibility/native_visibility.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lilanbao {
namespace {

// The label's fixed size and the size asked of the icon painter both come from this value, so
// change them together.
constexpr int slotIconSize = 26;

}  // namespace

void ItemList::updatePreview()
{
    // Without a window there is nothing to draw into, so neither the item list nor `state_` is
    // consulted.
    if (!window_)
        return;
    const Settings& settings = services_.store.value();
    const std::vector<BarItemPtr> collected = collectedItems(settings, services_.scan.items(), services_.visibility.unconcealedBundles());
    // A false answer from `drawPreview` ends the update here: the slots, the count and the tool
    // tips keep what the last drawing gave them.
    if (!state_.drawPreview(presentationsOf(settings, collected)))
        return;

    SettingsWindow& w = *window_;
    StableIconStrip& strip = *w.previewStack;
    const int n = static_cast<int>(collected.size());
    w.previewSummary->setText(QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 项"));

    // With a preview of 12, 15 icons give "+3"; exactly 12 give "+0", which the next line hides.
    // The clamp keeps shorter lists from giving a negative number.
    w.previewMore->setText(QStringLiteral("+") + QString::number(std::max(n - ItemList::previewCount, 0)));
    w.previewMore->setHidden(n <= ItemList::previewCount);
    strip.remeasure(w.previewMore);

    // Made on the first drawing only, and afterwards just shown or hidden.
    if (!previewEmpty_) {
        previewEmpty_ = makeLabel(QStringLiteral("还没有收纳图标，请从下方列表选择“收纳”"), 13, QFont::Normal, true, &strip);
        strip.insertArrangedSubview(previewEmpty_, 0);
    }
    previewEmpty_->setHidden(n > 0);

    // Slots are only ever added here, up to the preview's limit: going from 3 icons to 5 makes the
    // slots numbered 04 and 05. The number belongs to the slot's place and not to the icon, so it
    // stays right when the slot is reused.
    while (static_cast<int>(previewSlots_.size()) < std::min(n, ItemList::previewCount)) {
        auto* slot = new QWidget(&strip);
        slot->setFixedWidth(44);
        auto* column = new QVBoxLayout(slot);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* image = new QLabel(slot);
        image->setFixedSize(slotIconSize, slotIconSize);
        image->setAlignment(Qt::AlignCenter);
        column->addWidget(image, 0, Qt::AlignHCenter);
        auto* number = makeLabel(QString::asprintf("%02d", static_cast<int>(previewSlots_.size()) + 1), 10, QFont::Medium, true, slot);
        number->setAlignment(Qt::AlignHCenter);
        column->addWidget(number, 0, Qt::AlignHCenter);
        // One short of the end, so whatever the strip arranges last stays last, after the new
        // slot.
        strip.insertArrangedSubview(slot, static_cast<int>(strip.arrangedSubviews().size()) - 1);
        previewSlots_.emplace_back(slot, image);
    }

    for (int i = 0; i < static_cast<int>(previewSlots_.size()); ++i) {
        auto [slot, image] = previewSlots_[static_cast<std::size_t>(i)];
        // Slots left from a longer list are hidden and emptied, not deleted: after going from 5
        // icons to 3, the last two wait here for the list to grow again.
        if (i >= n) {
            slot->hide();
            image->clear();
            continue;
        }
        const BarItem& item = *collected[static_cast<std::size_t>(i)];
        if (item.icon && services_.iconPainter) {
            image->setPixmap(services_.iconPainter(*item.icon, slotIconSize));
        } else {
            // The generic application image, described by the item's title.
            image->setText(QStringLiteral("▢"));
            image->setAccessibleDescription(QString::fromStdString(item.title));
        }
        const QString place = QStringLiteral("第 ") + QString::number(i + 1) + QStringLiteral(" 位：") + QString::fromStdString(item.owner)
            + QStringLiteral(" · ") + QString::fromStdString(item.title);
        slot->setToolTip(plainToolTip(place));
        image->setAccessibleName(place);  // a screen reader reads the image, not the slot's tool tip
        slot->show();
    }
    strip.updateGeometry();
    strip.layoutChildren();
}

}  // namespace lilanbao
