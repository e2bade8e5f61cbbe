#pragma once

#include "platform/hot_keys.h"

#include <QKeySequence>
#include <QString>

namespace lilanbao {

// Keys as a Mac names them wherever the program shows them (menus, tool tips): the modifier
// glyphs in the system's order ⌃⌥⇧⌘, then the key ("⌘,", "⇧⌘Z", "⇧⌘Space"). On this keyboard
// Ctrl stands for ⌘ and Alt for ⌥, so a Qt sequence with Ctrl reads as ⌘.
QString macKeyText(const QKeySequence& keys);
QString macKeyText(const KeyCombination& keys);

}  // namespace lilanbao
