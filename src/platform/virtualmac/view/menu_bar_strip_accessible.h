#pragma once

#include <QAccessibleWidget>

#include <vector>

namespace lilanbao::virtualmac {

class MenuBarStrip;

// The strip as a screen reader meets it: a menu bar whose entries — the gear, the front
// application's menu titles, the status items in view — are menu items named as a person reads
// them, found by a hit test at their place, and pressed as a click presses them.
class MenuBarStripAccessible final : public QAccessibleWidget {
public:
    explicit MenuBarStripAccessible(MenuBarStrip* strip);
    ~MenuBarStripAccessible() override;

    // Hands Qt this interface for every strip.
    static void install();
    // Tells a screen reader the keyboard moved to entry `index`.
    static void focusMoved(MenuBarStrip* strip, int index);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    MenuBarStrip* strip() const;
    // Entry interfaces by position; each reads its entry afresh, so they outlive changes of the bar.
    mutable std::vector<QAccessible::Id> entries_;
};

}  // namespace lilanbao::virtualmac
