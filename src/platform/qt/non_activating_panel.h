#pragma once

#include <QVariant>
#include <QWidget>

namespace lilanbao {

// A panel that takes the keyboard without making its application the front one, as a Mac's
// non-activating panel does: the front application and its menus stay where they were while the
// person uses it. The window system reads the mark; on a Mac it is the panel's style.
inline constexpr const char* nonActivatingPanelProperty = "lilanbao.nonActivatingPanel";

inline void markNonActivatingPanel(QWidget& window)
{
    window.setProperty(nonActivatingPanelProperty, true);
}

inline bool isNonActivatingPanel(const QWidget* window)
{
    return window && window->property(nonActivatingPanelProperty).toBool();
}

}  // namespace lilanbao
