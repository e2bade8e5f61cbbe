#pragma once

#include <QAccessibleObject>

namespace lilanbao {

// The application as screen readers walk it: its windows, and also the menus open at the moment
// (a status item's menu, 整理…, ⋯), which Qt's own interface leaves out as pop-ups. A menu names
// the application as its parent, so without this a reader walking down from the application
// never meets the open menu, and the two disagree about the tree.
class ApplicationAccessible final : public QAccessibleApplication {
public:
    // Call before the application's interface is first asked for (before the QApplication exists).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
};

}  // namespace lilanbao
