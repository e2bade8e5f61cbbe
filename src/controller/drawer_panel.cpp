// The drawer panel: made once at launch, refilled whenever what it shows may have changed.
#include "controller/app_controller.h"

#include "drawer/collection_drawer.h"
#include "drawer/drawer_panel.h"
#include "drawer/tray_icon_button.h"
#include "layout/added_applications.h"
#include "layout/ordering.h"
#include "layout/positions.h"

#include <QScrollArea>
#include <QTabBar>
#include <QWindow>

namespace lilanbao {
namespace {

constexpr double noScreenWidth = 776;

}  // namespace

void AppController::setIconPainter(IconPainter painter)
{
    iconPainter_ = std::move(painter);
    if (drawer_)
        drawer_->setIconPainter(iconPainter_);
}

void AppController::makePanel()
{
    panel_ = std::make_unique<DrawerPanel>();
    drawer_ = panel_->drawer();
    drawer_->setIconPainter(iconPainter_);
    // Connections end with the controller (the receiver), so nothing reaches it once it is gone.
    connect(drawer_, &CollectionDrawer::openRequested, this,
            [this](const BarItemPtr& item, QWidget* button) { features_->openingItems.activate(item, anchorOf(button)); });
    connect(drawer_, &CollectionDrawer::settingsRequested, this, &AppController::showSettings);
    connect(drawer_, &CollectionDrawer::editGroupsRequested, this, [this] { features_->organizationSheets.editGroupsClicked(); });
    connect(drawer_, &CollectionDrawer::arrivalsRequested, this, [this] { features_->organizationSheets.reviewArrivalsClicked(); });
    connect(drawer_, &CollectionDrawer::sizeChanged, this, &AppController::panelSizeChanged);
    updatePanel();
}

void AppController::updatePanel()
{
    if (!drawer_)
        return;
    const Settings& settings = store_.value();
    std::map<std::string, std::string> groupKeys;
    for (const BarItemPtr& item : items_)
        groupKeys.emplace(item->bundleID, groupKey(settings, item->bundleID));
    std::optional<Rect> visible = statusItem_ ? statusItem_->screenVisibleFrame() : std::nullopt;
    if (!visible)
        visible = platform_.statusBar.mainScreenVisibleFrame();
    const double maxWidth = visible ? visible->width - 24 : noScreenWidth;
    const Profile& profile = activeProfile(settings);
    const int pending = settings.additions ? static_cast<int>(settings.additions->catalog.pending.size()) : 0;

    drawer_->update(collectedItems(settings, items_, visibility_.unconcealedBundles()),
                    profile.organization.value_or(CollectionOrganization{}), std::move(groupKeys), pending, maxWidth,
                    features_->iconsThatDoNotFit.icons());
    const QSize size = drawer_->sizeHint();
    panel_->setContentSize(size.width(), size.height());
}

void AppController::panelSizeChanged(QSize size)
{
    if (!panel_)
        return;
    const Rect old = panel_->frame();
    if (panel_->isVisible()) {
        // Keep the top-left corner where it was; the panel grows downwards.
        panel_->setFrame({old.x, old.maxY() - size.height(), static_cast<double>(size.width()), static_cast<double>(size.height())},
                         screenHeight());
    } else {
        panel_->setContentSize(size.width(), size.height());
    }
}

std::optional<PopupAnchor> AppController::anchorOf(QWidget* button) const
{
    if (!button || !button->window() || !button->window()->windowHandle() || !button->window()->windowHandle()->screen())
        return std::nullopt;
    const QRect rect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // Screen space has its origin at the bottom left; the anchor sits 4 points below the icon.
    const double bottom = screenHeight() - (rect.y() + rect.height());
    return PopupAnchor{{rect.x() + rect.width() / 2.0, bottom - 4}};
}

void AppController::openDrawer()
{
    if (panel_ && !panel_->isVisible())
        togglePanel();
}

void AppController::showSettings()
{
    if (panel_)
        panel_->hide();
    showWindow();
}

void AppController::showIconsBeyondPreview()
{
    if (!drawer_ || !panel_)
        return;
    // The first tab holds every collected icon; a group tab used last may hold none of the
    // icons the preview leaves out.
    drawer_->tabs()->setCurrentIndex(0);
    if (!panel_->isVisible())
        showPanelUnderItem(true);
    TrayIconButton* first = drawer_->cellButton(ItemList::previewCount);
    if (!first || first->isHidden())
        return;
    first->setFocus(Qt::TabFocusReason);
    for (QWidget* above = first->parentWidget(); above; above = above->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(first);
            break;
        }
}

}  // namespace lilanbao
