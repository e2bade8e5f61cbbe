#pragma once

#include "platform/hot_keys.h"

#include <QObject>

#include <optional>

namespace lilanbao::virtualmac {

class VirtualHotKeys;

// The key combination a person typed, as the virtual Mac names it; absent for a bare modifier.
// This keyboard has no Command key: Ctrl (or the Meta key) stands for it, Alt for Option.
std::optional<KeyCombination> keyCombinationOf(int key, Qt::KeyboardModifiers modifiers);

// Lets the virtual Mac see every key combination typed into a window of this process — its
// menu bar strip or the program's windows — as a Mac sees keys typed anywhere: a registered
// global hot key runs, and its keys go no further.
class HotKeyReporter final : public QObject {
    Q_OBJECT
public:
    explicit HotKeyReporter(VirtualHotKeys& hotKeys, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VirtualHotKeys& hotKeys_;
};

}  // namespace lilanbao::virtualmac
