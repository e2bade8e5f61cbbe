#include "settings_window/labels.h"

#include <QLabel>

namespace lilanbao {

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, bool secondary, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    QFont font = made->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    made->setFont(font);
    if (secondary) {
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        made->setPalette(palette);
    }
    return made;
}

}  // namespace lilanbao
