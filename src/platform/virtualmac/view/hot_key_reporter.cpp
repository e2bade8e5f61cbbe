/*
 * Turns Qt key events into key combinations and consumes those registered as global hot keys. Each
 * event is looked up anew, so the override and the press that follows it are matched separately.
 */
#include "platform/virtualmac/view/hot_key_reporter.h"

#include "platform/virtualmac/virtual_status_bar.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace lilanbao::virtualmac {

std::optional<KeyCombination> keyCombinationOf(int key, Qt::KeyboardModifiers modifiers)
{
    // A modifier alone or an unknown key gives no combination, so eventFilter() passes it on.
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_unknown:
        return std::nullopt;
    default:
        break;
    }
    KeyCombination combination;
    // Portable text does not vary with platform or language, so the name can be compared.
    combination.key = key == Qt::Key_Space ? std::string("Space") : QKeySequence(key).toString(QKeySequence::PortableText).toStdString();
    // Ctrl+Shift+K becomes command and shift with the key "K".
    combination.command = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    combination.shift = modifiers.testFlag(Qt::ShiftModifier);
    combination.option = modifiers.testFlag(Qt::AltModifier);
    return combination;
}

HotKeyReporter::HotKeyReporter(VirtualHotKeys& hotKeys, QObject* parent)
    : QObject(parent)
    , hotKeys_(hotKeys)
{
}

bool HotKeyReporter::eventFilter(QObject* watched, QEvent* event)
{
    // A shortcut override comes first; taking it there keeps the program's own shortcuts from
    // seeing the keys, and the key press that follows is swallowed too.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const auto combination = keyCombinationOf(key->key(), key->modifiers()); combination && hotKeys_.isRegistered(*combination)) {
            // The override and the repeats of a held key are swallowed without running the hot key
            // again.
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                hotKeys_.press(*combination);
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lilanbao::virtualmac
