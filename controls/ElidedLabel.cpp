/*
 * Draws the label's text itself, eliding it afresh to the current width on each repaint, and
 * reports a small minimum width so that layouts can shrink it.
 */
#include "controls/ElidedLabel.h"

#include <QPainter>

#include <algorithm>

namespace Velmorant {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A short name keeps its own width: a wider minimum left a gap after it.
    return QSize(std::min(fontMetrics().horizontalAdvance(QStringLiteral("W\u2026W")),
                     QLabel::sizeHint().width()),
        QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // QLabel's own painting is bypassed here, so the disabled colour has to be picked by hand.
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.setFont(font());
    const QRect area = contentsRect();
    // Measured with the label's font, the same one the painter uses, so the shortened text fits.
    painter.drawText(area, int(alignment() | Qt::TextSingleLine),
        fontMetrics().elidedText(text(), m_mode, area.width()));
}

} // namespace Velmorant
