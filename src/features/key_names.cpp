#include "features/key_names.h"

namespace lilanbao {
namespace {

QString glyphs(bool control, bool option, bool shift, bool command)
{
    QString text;
    if (control)
        text += QStringLiteral("⌃");
    if (option)
        text += QStringLiteral("⌥");
    if (shift)
        text += QStringLiteral("⇧");
    if (command)
        text += QStringLiteral("⌘");
    return text;
}

}  // namespace

QString macKeyText(const QKeySequence& keys)
{
    if (keys.isEmpty())
        return {};
    const QKeyCombination combination = keys[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const QString key =
        combination.key() == Qt::Key_Space ? QStringLiteral("Space") : QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    return glyphs(modifiers.testFlag(Qt::MetaModifier), modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::ShiftModifier),
                  modifiers.testFlag(Qt::ControlModifier))
        + key;
}

QString macKeyText(const KeyCombination& keys)
{
    return glyphs(keys.control, keys.option, keys.shift, keys.command) + QString::fromStdString(keys.key);
}

}  // namespace lilanbao
