#pragma once

#include "drawer/drawer_model.h"
#include "drawer/icon_painter.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <tuple>

class QLabel;
class QScrollArea;
class QTabBar;
class QToolButton;

namespace lilanbao {

class TrayIconButton;

// The grid of the drawer: cells laid out from the top.
class DrawerGrid final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// The content of the drawer panel: collected icons in a grid, split into tabs by drawer group,
// with a footer that counts them and offers the group editor, the settings and the new icon
// review. Redraws only when its signature changes; grid cells are pooled and never destroyed.
class CollectionDrawer final : public QWidget {
    Q_OBJECT
public:
    explicit CollectionDrawer(QWidget* parent = nullptr);

    // Icons already drawn are drawn again by the new painter at the next redraw.
    void setIconPainter(IconPainter painter);

signals:
    // A person clicked an icon; `button` is the clicked cell, for placing its menu.
    void openRequested(const lilanbao::BarItemPtr& item, QWidget* button);
    void editGroupsRequested();
    void settingsRequested();
    void arrivalsRequested();
    // What the drawer wants to be after a change of content.
    void sizeChanged(QSize size);

public:
    using QWidget::update;
    void update(std::vector<BarItemPtr> items, CollectionOrganization organization, std::map<std::string, std::string> groupKeys,
                int pending, double maxWidth, std::vector<BarItemPtr> overflow = {});
    QSize sizeHint() const override;

    const DrawerModel& model() const { return model_; }
    std::size_t cellCount() const { return cells_.size(); }
    int redraws() const { return redraws_; }

    // For tests and accessibility: the widgets as a person finds them.
    QTabBar* tabs() const { return tabs_; }
    QLabel* summary() const { return summary_; }
    QLabel* emptyLabel() const { return empty_; }
    QToolButton* arrivals() const { return arrivals_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* settingsButton() const { return settings_; }
    TrayIconButton* cellButton(std::size_t index) const;
    QLabel* cellLabel(std::size_t index) const;

    void filterChanged(int index);
    void openItem(int tag, QWidget* button);
    // Gives the keyboard focus to the first icon, or to the tabs when there is none.
    void focusFirstItem();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The arrow keys on an icon.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    // The arrivals button's title in the accent colour of the current appearance.
    void tintArrivals();
    void layoutContent();

    struct Cell {
        QWidget* container;
        TrayIconButton* button;
        QLabel* label;
        QString name;  // the label's whole text, elided to the label's width when laid out
        // What the cell shows, so that a redraw touches only the cells whose item changed.
        std::optional<Icon> icon;
        bool painted = false;
        QString toolTip;
        QString accessibleName;
        // What the label's elided text was made from.
        QString elidedName;
        int elidedWidth = -1;
        QFont elidedFont;
    };

    DrawerModel model_;
    IconPainter iconPainter_;
    QScrollArea* tabsScroll_;
    QTabBar* tabs_;
    QScrollArea* scroll_;
    DrawerGrid* grid_;
    QLabel* summary_;
    QToolButton* edit_;
    QToolButton* settings_;
    QToolButton* arrivals_;
    QLabel* empty_;
    std::vector<Cell> cells_;
    bool updatingTabs_ = false;
    int redraws_ = 0;
};

}  // namespace lilanbao
