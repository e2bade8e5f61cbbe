#pragma once

namespace lilanbao {

// Closes what runs an event loop of its own inside another window: popup menus (a sheet's "⋯"
// menu) and message boxes a window opened over itself (a file panel's "replace?" or "not found"
// question), innermost first, each as Escape would. Their loops return once control is back in
// them, so what they sit in may be deleted only after that, never from within. Returns whether
// anything was closed.
bool closeNestedPopups();

}  // namespace lilanbao
