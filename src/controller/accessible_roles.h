#pragma once

namespace lilanbao {

// Lets screen readers meet the settings window, the drawer panel and the About window as
// windows (Qt presents a plain widget window as a filler) and the settings window's status line
// as a status bar, which a screen reader reads on request. Safe to call more than once.
void installAccessibleRoles();

}  // namespace lilanbao
