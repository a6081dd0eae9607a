/*
 * Paints a five-pixel disc in the current colour; setting the same colour again asks for no
 * repaint.
 */
#include "controls/StatusDot.h"

#include <QPainter>

namespace Velmorant {

StatusDot::StatusDot(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(5, 5);
}

void StatusDot::setColour(const QColor &colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's own pen would draw an outline round the disc.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    painter.drawEllipse(rect());
}

} // namespace Velmorant
