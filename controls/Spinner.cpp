/*
 * Draws a ring of spokes that fade behind a moving leader. A timer owned by the widget advances
 * the step and asks for a repaint, and painting derives each spoke's opacity from that step alone.
 * Showing the widget starts the timer and hiding it stops it.
 */
#include "controls/Spinner.h"

#include "controls/Palette.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace Velmorant {

Spinner::Spokes Spinner::wheel(int size)
{
    // At size 18 the width is 18 / 9 = 2 pixels; below 13.5 the floor of 1.5 keeps the spokes
    // visible.
    const double radius = size / 2.0;
    return Spokes {
        .count = 12,
        .inner = radius * 0.45,
        .outer = radius * 0.9,
        .width = std::max(1.5, size / 9.0),
        .faintest = 0.15,
        .stepMilliseconds = 80,
    };
}

Spinner::Spinner(int size, QWidget *parent)
    : Spinner(size, wheel(size), parent)
{
}

Spinner::Spinner(int size, const Spokes &spokes, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_spokes(spokes)
    , m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    m_timer->setInterval(spokes.stepMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % m_spokes.count;
        update();
    });
}

QSize Spinner::sizeHint() const
{
    return QSize(m_size, m_size);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const int count = m_spokes.count;
    const double fade = 1.0 - m_spokes.faintest;
    for (int spoke = 0; spoke < count; ++spoke) {
        QColor colour = Palette::muted();
        // count - 1 for the leading spoke, 0 for the one furthest behind it.
        const int lit = (spoke + count - m_step) % count;
        // With 12 spokes at step 3, spoke 2 has lit 11 and is opaque, while spoke 3 has lit 0 and
        // the faintest opacity.
        colour.setAlphaF(float(m_spokes.faintest + fade * lit / double(count - 1)));
        painter.setPen(QPen(colour, m_spokes.width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -m_spokes.inner), QPointF(0, -m_spokes.outer));
        painter.rotate(360.0 / count);
    }
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

} // namespace Velmorant
