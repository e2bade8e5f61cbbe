/*
 * Makes the text labels and glyph buttons of the settings window. Each maker returns a new widget
 * that its Qt parent owns; without a parent the caller does. Buttons take their picture from
 * glyphFor as ordinary text, so font settings decide how it looks.
 */
#include "settings_window/labels.h"

#include "platform/qt/plain_text.h"

#include <QLabel>
#include <QToolButton>

#include <map>

namespace lilanbao {

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* made = plainLabel(new QLabel(text, parent));
    // Starts from the label's own font, so the family stays and only size and weight change.
    QFont font = made->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    made->setFont(font);
    // A role, not a copied colour: the label follows a change of appearance.
    if (secondary)
        made->setForegroundRole(QPalette::PlaceholderText);
    return made;
}

QString glyphFor(const QString& symbolName)
{
    // Built on the first call and shared by later ones.
    static const std::map<QString, QString> glyphs = {
        {QStringLiteral("ellipsis"), QStringLiteral("⋯")},
        {QStringLiteral("hand.raised"), QStringLiteral("☝")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("↻")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("chevron.up"), QStringLiteral("▲")},
        {QStringLiteral("chevron.down"), QStringLiteral("▼")},
        {QStringLiteral("trash"), QStringLiteral("✕")},
        {QStringLiteral("tray"), QStringLiteral("⊔")},
        {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("⇣")},
    };
    const auto found = glyphs.find(symbolName);
    // An unknown name gives a bullet, so the button is not left blank.
    return found != glyphs.end() ? found->second : QStringLiteral("•");
}

QToolButton* symbolButton(const QString& symbolName, const QString& description, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(glyphFor(symbolName));
    // The raised hand is an outline glyph: drawn larger and bold, its thin lines do not look
    // like a disabled button.
    if (symbolName == QStringLiteral("hand.raised")) {
        QFont font = button->font();
        font.setPixelSize(19);
        font.setBold(true);
        button->setFont(font);
    }
    button->setToolTip(plainToolTip(description));
    // Without this, a screen reader would fall back on the button's text, which is only the glyph.
    button->setAccessibleName(description);
    button->setFixedSize(32, 28);
    return button;
}

}  // namespace lilanbao
