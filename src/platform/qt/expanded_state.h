#pragma once

class QWidget;

namespace lilanbao {

// Tells screen readers that `widget`'s menu opened (`expanded`) or closed.
//
// On Linux, Qt 6.4's AT-SPI bridge passes on only the checked, active and enabled state changes,
// while AT-SPI clients cache an object's states: a reader that met a popup closed would go on
// calling it collapsed while its menu is open. The change goes out as the bridge would send it,
// on the bridge's own connection and under the object path the bridge gives the widget. Elsewhere
// the platform's bridge tells it, and this does nothing.
void tellExpandedState(QWidget& widget, bool expanded);

}  // namespace lilanbao
