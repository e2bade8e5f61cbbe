/*
 * Draws a label's text cut with an ellipsis to the current width, leaving the stored text whole.
 * shownText() computes the cut form on demand, and both painting and the tool tip use it, so they
 * can't disagree.
 */
#include "sheets/elided_label.h"

#include "platform/qt/plain_text.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace lilanbao {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the first character and the ellipsis.
    const QSize full = QLabel::minimumSizeHint();
    // A QLabel without word wrap asks for its full text width, which would stop a layout from
    // shrinking it. If the full text needs 200 and the first character with the ellipsis 18, the
    // minimum is 18 plus margins; for a text shorter than that, the full width wins.
    const int narrow = fontMetrics().horizontalAdvance(text().left(1) + QStringLiteral("…"));
    return {std::min(full.width(), narrow + contentsMargins().left() + contentsMargins().right()), full.height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font can change what fits without any resize, so the tool tip is decided again.
    if (event->type() == QEvent::FontChange)
        updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    // An empty string removes the tool tip once the whole text fits.
    setToolTip(shownText() == text() ? QString() : plainToolTip(text()));
}

}  // namespace lilanbao
