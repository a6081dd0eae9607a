/*
 * Supplies the colours and the header gradient that widgets paint with. Each accessor hands out a
 * reference to one constant object, so callers may keep the reference and need not copy it. Opaque
 * fills are set beside black at low alpha, which takes its tone from the surface beneath.
 */
#include "controls/Palette.h"

namespace Velmorant {

namespace {

// Channels and alpha are fractions from 0 to 1, not 0 to 255; leaving alpha out gives an opaque
// colour.
QColor rgb(double red, double green, double blue, double alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace

// Function-local statics: made once, thread-safely, on first use.
const QColor &Palette::background()
{
    static const QColor colour = rgb(0.975, 0.98, 0.985);
    return colour;
}

const QColor &Palette::panel()
{
    static const QColor colour(Qt::white);
    return colour;
}

const QColor &Palette::sidebar()
{
    static const QColor colour = rgb(0.935, 0.945, 0.958);
    return colour;
}

const QColor &Palette::line()
{
    // Black at 9 percent darkens what it is drawn on: over white it comes out near 232 of 255.
    static const QColor colour = rgb(0, 0, 0, 0.09);
    return colour;
}

const QColor &Palette::accent()
{
    static const QColor colour = rgb(0.025, 0.43, 0.39);
    return colour;
}

const QColor &Palette::muted()
{
    static const QColor colour = rgb(0.38, 0.43, 0.49);
    return colour;
}

const QLinearGradient &Palette::silverHeader()
{
    static const QLinearGradient gradient = [] {
        QLinearGradient made(0, 0, 0, 1);
        // Without this mode the end point (0, 1) would mean one pixel down, not the bottom edge of
        // the painted object.
        made.setCoordinateMode(QGradient::ObjectMode);
        made.setColorAt(0, rgb(0.42, 0.46, 0.51));
        made.setColorAt(1, rgb(0.32, 0.36, 0.41));
        return made;
    }();
    return gradient;
}

const QColor &SystemColor::label()
{
    static const QColor colour = rgb(0, 0, 0, 0.85);
    return colour;
}

const QColor &SystemColor::secondaryLabel()
{
    static const QColor colour = rgb(0, 0, 0, 0.5);
    return colour;
}

const QColor &SystemColor::tertiaryLabel()
{
    static const QColor colour = rgb(0, 0, 0, 0.26);
    return colour;
}

const QColor &SystemColor::separator()
{
    static const QColor colour = rgb(0, 0, 0, 0.1);
    return colour;
}

const QColor &SystemColor::textBackground()
{
    static const QColor colour(Qt::white);
    return colour;
}

const QColor &SystemColor::alternateRow()
{
    static const QColor colour = rgb(0.957, 0.961, 0.961);
    return colour;
}

const QColor &SystemColor::teal()
{
    static const QColor colour = rgb(0.19, 0.69, 0.78);
    return colour;
}

} // namespace Velmorant
