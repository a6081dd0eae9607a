/*
 * Fills the widget with the header brush and optionally lightens its top pixel row.
 */
#include "controls/GradientBar.h"

#include "controls/Palette.h"

#include <QPainter>

namespace Velmorant {

GradientBar::GradientBar(QWidget *parent)
    : QWidget(parent)
{
}

void GradientBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::silverHeader());
    if (m_highlight) {
        QColor highlight(Qt::white);
        highlight.setAlphaF(0.25f);
        // Painted after the fill, which would otherwise cover it.
        painter.fillRect(QRect(0, 0, width(), 1), highlight);
    }
}

} // namespace Velmorant
