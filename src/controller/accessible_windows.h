#pragma once

namespace lilanbao {

// Lets screen readers meet the settings window, the drawer panel and the About window as
// windows: Qt presents a plain widget window as a filler. Safe to call more than once.
void installAccessibleWindowRoles();

}  // namespace lilanbao
